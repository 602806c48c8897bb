function K = kkt_matrix(system, tau, delta, regularised, bendTau, jointTau)
  % K = KKT_MATRIX(SYSTEM, TAU, DELTA, REGULARISED, BENDTAU, JOINTTAU): the
  % Newton-KKT matrix
  %   [W + bendTau G_bend G_bend' + tau D + J, G_h; G_h', -delta I]
  % of kkt_assemble's SYSTEM, D = diag(REGULARISED) (6N x 1), J the joints'
  % metric jointTau sum_i |w_{i+1} - w_i|^2 (SYSTEM.joints), in the
  % layout's ordering.  realmin keeps every diagonal entry stored whatever
  % tau is.
  layout = system.layout;
  values = layout.sum * [system.fixed + bendTau * system.products; tau * regularised + realmin; ...
                         -delta * ones(layout.nY, 1)];
  K = sparse(layout.rows, layout.cols, values, layout.nK, layout.nK);
  if (jointTau ~= 0)
    K = K + jointTau * system.joints;
  end
end
