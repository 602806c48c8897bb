% QUENMIR_KKT  A stand-in of the compiled KKT solve, for tests of the solver's 'compiled' path.
%
%   [dq, y, inertia, backwardError, report] = quenmir_kkt(<quenmir's 18 inputs>, lambda, kappa, tau, delta, rhs)
%
% The same signature and results as the compiled function, built from
% sparse() and a dense eig (small N only): K = [W + tau D + tauJ J, G_h;
% G_h', -delta I], W = kappa G_bend G_bend' + quenmir_hessian(..., lambda, 1),
% tau = [tau, tauJ] or tau alone, J the joints' metric (help quenmir_kkt).
% With the environment variable QUENMIR_KKT_STANDIN_FALLBACK set to 1 it
% plays the band LU fallback instead: the same solution, the inertia
% unknown (NaN NaN NaN) and report.fallback true.
function [dq, y, inertia, backwardError, report] = quenmir_kkt(varargin)
  inputs = varargin(1:18);
  [lambda, kappa, tau, delta, rhs] = varargin{19:23};
  N = inputs{1};
  [~, G, ~] = quenmir(inputs{:});   % quenmir always makes its three outputs
  H = quenmir_hessian(inputs{:}, lambda, 1);
  cols = chain_columns(N);
  Gb = G(:, cols.bend);
  Gh = G(:, cols.hard);
  nY = numel(cols.hard);
  D = spdiags(repmat([0; 0; 0; 1; 1; 1], N, 1), 0, 6 * N, 6 * N);
  tauJ = 0;
  if (numel(tau) == 2)
    tauJ = tau(2);
    tau = tau(1);
  end
  % w_{i+1} - w_i for every link, 3 rows each.
  link = kron((1:N-1).', [1; 1; 1]);
  axis_ = repmat([4; 5; 6], N - 1, 1);
  difference = sparse([1:3*(N-1), 1:3*(N-1)], [6 * link + axis_; 6 * (link - 1) + axis_], ...
                      [ones(1, 3 * (N - 1)), -ones(1, 3 * (N - 1))], 3 * (N - 1), 6 * N);
  K = [kappa * (Gb * Gb.') + H + tau * D + tauJ * (difference.' * difference), Gh; Gh.', -delta * speye(nY)];
  K = (K + K.') / 2;
  e = eig(full(K));
  small = 1e-13 * max(abs(e));
  inertia = [sum(e > small), sum(e < -small), sum(abs(e) <= small)];
  x = K \ rhs;
  dq = x(1:6*N, :);
  y = x(6*N+1:end, :);
  backwardError = max(abs(K * x - rhs), [], 1) ./ (norm(K, inf) * max(abs(x), [], 1) + max(abs(rhs), [], 1));
  report = struct('fallback', false, 'minPivot', min(abs(e)), 'maxGrowth', 1, 'refined', false);
  if (strcmp(getenv('QUENMIR_KKT_STANDIN_FALLBACK'), '1'))
    inertia = NaN(1, 3);
    report.fallback = true;
  end
end
