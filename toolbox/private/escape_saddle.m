function [chain, moved] = escape_saddle(chain, run)
  % [CHAIN, MOVED] = ESCAPE_SADDLE(CHAIN, RUN): a KKT point of the elastic
  % problem that is a saddle (final_inertia) left along its direction of
  % most negative curvature, so that Newton's method can go on to a
  % minimum: the smallest tau at which W + tau M (M the regularisation's
  % metric) has the inertia of a minimum leaves the negative direction of W
  % as its softest one, and inverse iteration with that matrix (five KKT
  % solves on the tangent space) finds it.  The move along it is the one of
  % the two signs and of lengths 0.1, 0.05, ... rad (largest turn) that
  % lowers the merit most, first found.  MOVED is false when no such move
  % lowers it (CHAIN unchanged).  Compiled solve only (it counts inertia).
  moved = false;
  N = chain.bodyCount;
  cols = run.cols;
  kappa = run.o.kappa;
  state = elastic_evaluate(chain, cols, kappa);
  y = least_squares_multipliers(state);
  lambda = lagrangian_multipliers(state, y, cols, kappa);
  chainInputs = compiled_kkt_arguments(chain);
  nY = numel(cols.hard);
  wanted = [6 * N, nY, 0];
  solveAt = @(tau, rhs) regularised_kkt_solve(chainInputs, lambda, kappa, run.metric, tau, run.delta, rhs);
  % The smallest acceptable tau, to within a factor 1.2.
  below = 0;
  tau = run.tauFloor;
  while (true)
    [~, ~, inertia] = solveAt(tau, zeros(9 * N + 6, 1));
    if (isequal(inertia(:).', wanted))
      break;
    end
    below = tau;
    tau = 4 * tau;
    if (tau > 1e20 * run.scale)
      return;
    end
  end
  while (below > 0 && tau > 1.2 * below)
    middle = sqrt(below * tau);
    [~, ~, inertia] = solveAt(middle, zeros(9 * N + 6, 1));
    if (isequal(inertia(:).', wanted))
      tau = middle;
    else
      below = middle;
    end
  end
  % Inverse iteration from a fixed start (the same bits every run).
  v = repmat([0; 0; 0; 1; 1; 1], N, 1) .* cos((1:6 * N).');
  for k = 1:5
    weighted = regularisation_times(v, run.metric, run.regularised, state.G(:, cols.bend));
    v = solveAt(tau, [weighted; zeros(nY, 1)]);
    v = v / max(norm(v, inf), realmin);
  end
  if (~all(isfinite(v)))
    return;
  end
  nu = penalty_weights(zeros(size(y)), false, y, 0, 1e-12 * run.scale);
  merit = merit_value(state, nu);
  best = merit;
  turns = reshape(v, 6, []);
  largest = max(sqrt(sum(turns(4:6, :) .^ 2, 1)));
  for turn = 0.1 * 2 .^ -(0:6)
    for sign_ = [1, -1]
      trial = chain_move(chain, sign_ * (turn / largest) * v, logical(run.o.closeJoints));
      trialState = elastic_evaluate(trial, cols, kappa);
      value = merit_value(trialState, nu);
      if (value < best)
        best = value;
        candidate = trial;
      end
    end
    if (best < merit)
      chain = candidate;
      moved = true;
      return;
    end
  end
end

