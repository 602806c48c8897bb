function [chain, moved] = escape_saddle(chain, run, count)
  % [CHAIN, MOVED] = ESCAPE_SADDLE(CHAIN, RUN, COUNT): a KKT point of the
  % elastic problem that is a saddle with COUNT directions of negative
  % curvature (final_inertia) left along all of them together, so that
  % Newton's method can go on to a minimum.  At the smallest tau at which
  % W + tau M (M the regularisation's metric) has the inertia of a minimum,
  % W's negative directions are that matrix's softest ones: block inverse
  % iteration with it (a block of COUNT + 2 vectors, five KKT solves of
  % the block on the tangent space) and a Rayleigh-Ritz step on the pencil
  % (W, M) over the block give them, each with its curvature.  The move is
  % searched over the single directions of negative curvature, both signs,
  % and their combination weighted by the square root of each curvature
  % with each sign taken from its single trial: at largest turns of 0.1,
  % 0.05, ... down to 2e-6 rad, the longest at which some candidate lowers
  % the energy, the candidate that lowers it most.  Every trial pose is
  % brought back onto the hard constraints (chain_project) before its
  % energy is compared: a negative curvature small against the chain's
  % quartic terms lowers the energy only over turns of 1e-3 rad, where the
  % drift of the anchor and clamp left by the move outweighs it in the
  % merit.  MOVED is false when no candidate lowers the energy (CHAIN
  % unchanged).  Compiled solve only (it counts inertia).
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
  % Block inverse iteration from a fixed start (the same bits every run).
  % With A = W + tau M and V = A^-1 M X on the tangent space, V' A V =
  % V' M X, so the pencil (W, M) on the block needs no product with W.
  width = min(max(count, 1) + 2, 6 * N - nY);
  Mtimes = @(V) block_times(V, run.metric, run.regularised, state.G(:, cols.bend));
  X = repmat([0; 0; 0; 1; 1; 1], N, width) .* cos((1:6 * N).' * (1:width));
  for k = 1:5
    MX = Mtimes(X);
    V = solveAt(tau, [MX; zeros(nY, width)]);
    if (~all(isfinite(V(:))))
      return;
    end
    if (k < 5)
      X = orthonormal(V, Mtimes(V));
    end
  end
  MV = Mtimes(V);
  B = V.' * MV;
  A = V.' * MX;
  A = (A + A.') / 2 - tau * (B + B.') / 2;   % V' W V
  B = (B + B.') / 2;
  [R, failed] = chol(B);
  if (failed)
    return;
  end
  [U, theta] = eig((R.' \ A) / R);
  [theta, order] = sort(diag(theta));
  directions = V * (R \ U(:, order));
  negative = find(theta < 0).';
  if (isempty(negative))
    negative = 1;   % the softest direction all the same
  end
  directions = directions(:, negative);
  weights = sqrt(max(-theta(negative), 0));
  if (~any(weights > 0))
    weights(:) = 1;
  end
  energy = state.E;
  for turn = 0.1 * 2 .^ -(0:16)
    best = energy;
    signs = ones(numel(negative), 1);
    for j = 1:numel(negative)
      [value, trial, signs(j)] = best_sign(chain, directions(:, j), turn, run);
      if (value < best)
        best = value;
        candidate = trial;
      end
    end
    if (numel(negative) > 1)
      combined = directions * (signs .* weights / max(weights));
      [value, trial] = try_move(chain, combined, turn, run);
      if (value < best)
        best = value;
        candidate = trial;
      end
    end
    if (best < energy)
      chain = candidate;
      moved = true;
      return;
    end
  end
end

% The better of the two signs of a move along d: its energy, pose and sign.
function [value, trial, sign_] = best_sign(chain, d, turn, run)
  [value, trial] = try_move(chain, d, turn, run);
  sign_ = 1;
  [other, otherTrial] = try_move(chain, -d, turn, run);
  if (other < value)
    value = other;
    trial = otherTrial;
    sign_ = -1;
  end
end

% The pose moved along d so that its largest body turns by TURN rad, then
% projected onto the hard constraints, and its energy (Inf if the
% projection fails).
function [value, trial] = try_move(chain, d, turn, run)
  turns = reshape(d, 6, []);
  largest = max(sqrt(sum(turns(4:6, :) .^ 2, 1)));
  value = Inf;
  trial = chain;
  if (~(largest > 0) || ~isfinite(largest))
    return;
  end
  trial = chain_move(chain, (turn / largest) * d, logical(run.o.closeJoints));
  [trial, hardNorm] = chain_project(trial, run.cols.hard, 1e-13 * run.units.length * sqrt(chain.bodyCount));
  trialState = elastic_evaluate(trial, run.cols, run.o.kappa);
  if (isfinite(trialState.E) && hardNorm <= 1e-10 * run.units.length * chain.bodyCount)
    value = trialState.E;
  end
end

function out = block_times(V, metric, regularised, Gbend)
  out = zeros(size(V));
  for j = 1:size(V, 2)
    out(:, j) = regularisation_times(V(:, j), metric, regularised, Gbend);
  end
end

% The columns of V made M-orthonormal (MV = M V), by a Cholesky factor of
% V' M V; a block that has lost rank is scaled column by column instead.
function X = orthonormal(V, MV)
  B = V.' * MV;
  [R, failed] = chol((B + B.') / 2);
  if (failed)
    X = V ./ max(sqrt(abs(sum(V .* MV, 1))), realmin);
  else
    X = V / R;
  end
end
