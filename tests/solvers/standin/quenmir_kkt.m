% QUENMIR_KKT  A stand-in of the compiled KKT solve, for tests of the solver's 'compiled' path.
%
%   [dq, y, inertia, backwardError, report] = quenmir_kkt(<quenmir's 18 inputs>, lambda, kappa, tau, delta, rhs)
%
% The same signature and results as the compiled function, built from
% sparse() and a dense eig (small N only): K = [W + tau D, G_h; G_h',
% -delta I], W = kappa G_bend G_bend' + quenmir_hessian(..., lambda, 1).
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
  K = [kappa * (Gb * Gb.') + H + tau * D, Gh; Gh.', -delta * speye(nY)];
  K = (K + K.') / 2;
  e = eig(full(K));
  small = 1e-13 * max(abs(e));
  inertia = [sum(e > small), sum(e < -small), sum(abs(e) <= small)];
  x = K \ rhs;
  dq = x(1:6*N, :);
  y = x(6*N+1:end, :);
  backwardError = max(abs(K * x - rhs), [], 1) ./ (norm(K, inf) * max(abs(x), [], 1) + max(abs(rhs), [], 1));
  report = struct('fallback', false, 'minPivot', min(abs(e)), 'maxGrowth', 1, 'refined', false);
end
