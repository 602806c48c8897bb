function K = kkt_matrix(system, tau, delta, regularised)
  % K = KKT_MATRIX(SYSTEM, TAU, DELTA, REGULARISED): the Newton-KKT matrix
  % [W + tau D, G_h; G_h', -delta I] of kkt_assemble's SYSTEM, D =
  % diag(REGULARISED) (6N x 1), in the layout's ordering.  realmin keeps
  % every diagonal entry stored whatever tau is.
  layout = system.layout;
  values = layout.sum * [system.fixed; tau * regularised + realmin; -delta * ones(layout.nY, 1)];
  K = sparse(layout.rows, layout.cols, values, layout.nK, layout.nK);
end
