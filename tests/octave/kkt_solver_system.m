% KKT_SOLVER_SYSTEM  One Newton step's KKT system of the elastic chain, formed as the Newton solver forms it with sparse().
%
%   [K, rhs, lambda, order] = kkt_solver_system(chain, y, kappa, tau, delta)
%   [K, rhs, lambda, order, J] = kkt_solver_system(chain, y, kappa, tau, delta, tauJ)
%
% K = [W + tau D + tauJ J, G_h; G_h', -delta I], W = kappa G_bend G_bend' + H,
% J = sum over links i of |w_{i+1} - w_i|^2 (w_b the rotation rows of body
% b; tauJ 0 when not given), in the
% natural order (coordinates, then the hard multipliers in chain_columns'
% hard order), and the Newton right-hand side -[grad; c_h + delta y] with
% grad = kappa G_bend c_bend + g; lambda the multipliers of all residuals
% (kappa c_bend on the bend ones, y on the hard ones). order lists the
% natural index of every interleaved position (body by body: its 6
% coordinates, the anchor's 3 for body 0, link b's 3 joint gaps, the
% clamp's 6 for body N-1), so that K(order, order) is banded.
function [K, rhs, lambda, order, J] = kkt_solver_system(chain, y, kappa, tau, delta, tauJ)
  if (nargin < 6)
    tauJ = 0;
  end
  N = chain.bodyCount;
  cols = chain_columns(N);
  [c, G, g] = chain_constraints(chain);
  lambda = zeros(6 * N + 3, 1);
  lambda(cols.bend) = kappa * c(cols.bend);
  lambda(cols.hard) = y;
  H = chain_lagrangian_hessian(chain, lambda, 1);
  Gb = G(:, cols.bend);
  Gh = G(:, cols.hard);
  nY = numel(cols.hard);
  D = spdiags(repmat([0; 0; 0; 1; 1; 1], N, 1), 0, 6 * N, 6 * N);
  % J entry by entry: +1 on both bodies' rotation diagonals and -1 between
  % them, for every link and rotation axis.
  J = sparse(6 * N, 6 * N);
  for i = 1:N-1
    for k = 4:6
      a = 6 * (i - 1) + k;
      d = 6 * i + k;
      J(a, a) = J(a, a) + 1;
      J(d, d) = J(d, d) + 1;
      J(a, d) = J(a, d) - 1;
      J(d, a) = J(d, a) - 1;
    end
  end
  K = [kappa * (Gb * Gb.') + H + tau * D + tauJ * J, Gh; Gh.', -delta * speye(nY)];
  rhs = -[kappa * (Gb * c(cols.bend)) + g; c(cols.hard) + delta * y(:)];
  b = 0:N-1;
  width = 6 + 3 * (b < N-1) + 3 * (b == 0) + 6 * (b == N-1);
  start = [0, cumsum(width(1:end-1))];
  q = reshape(start + (1:6).', [], 1);
  joint = reshape(start(1:N-1) + 6 + 3 * (b(1:N-1) == 0) + (1:3).', [], 1);
  clamp = start(N) + 6 + 3 * (N == 1) + (1:6).';
  anchor = start(1) + 6 + (1:3).';
  position = [q; joint; clamp; anchor];
  order = zeros(9 * N + 6, 1);
  order(position) = 1:9 * N + 6;
end
