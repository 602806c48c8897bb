function [inertia, text] = final_inertia(chain, cols, kappa, backend, delta)
  % [INERTIA, TEXT] = FINAL_INERTIA(CHAIN, COLS, KAPPA, BACKEND, DELTA): the
  % inertia [positive, negative, zero] of the Newton matrix
  % [W, G_h; G_h', -delta I] at a converged pose, unregularised, with the
  % pose's least-squares multipliers, and a few words on what it says: a
  % KKT point is a strict local minimum when it is [6N, 3N + 6, 0], a
  % saddle point when more eigenvalues are negative.  The steps on the way
  % are accepted on their own curvature, so the end is checked here
  % rather than assumed.  NaN NaN NaN and no words with the backslash solve
  % (which counts no inertia) or when the compiled solve cannot count it.
  inertia = NaN(1, 3);
  text = '';
  if (~strcmp(backend, 'compiled'))
    return;
  end
  N = chain.bodyCount;
  state = elastic_evaluate(chain, cols, kappa);
  lambda = lagrangian_multipliers(state, least_squares_multipliers(state), cols, kappa);
  chainInputs = compiled_kkt_arguments(chain);
  [~, ~, inertia] = quenmir_kkt(chainInputs{:}, lambda, kappa, 0, delta, zeros(9 * N + 6, 1));
  inertia = inertia(:).';
  if (any(isnan(inertia)))
    return;
  end
  extra = inertia(2) - numel(cols.hard);
  if (isequal(inertia, [6 * N, numel(cols.hard), 0]))
    text = '; a strict local minimum (the Newton matrix has the inertia of one)';
  elseif (extra > 0)
    text = sprintf('; not a minimum: %d direction(s) of negative curvature remain (a saddle point)', extra);
  else
    text = sprintf('; %d zero eigenvalue(s) of the Newton matrix: a minimum only to second order', inertia(3));
  end
end
