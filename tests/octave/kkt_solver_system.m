% KKT_SOLVER_SYSTEM  One Newton step's KKT system of the elastic chain, formed as the Newton solver forms it with sparse().
%
%   [K, rhs, lambda, order] = kkt_solver_system(chain, y, kappa, tau, delta)
%
% K = [W + tau D, G_h; G_h', -delta I], W = kappa G_bend G_bend' + H, in the
% natural order (coordinates, then the hard multipliers in chain_columns'
% hard order), and the Newton right-hand side -[grad; c_h + delta y] with
% grad = kappa G_bend c_bend + g; lambda the multipliers of all residuals
% (kappa c_bend on the bend ones, y on the hard ones). order lists the
% natural index of every interleaved position (body by body: its 6
% coordinates, the anchor's 3 for body 0, link b's 3 joint gaps, the
% clamp's 6 for body N-1), so that K(order, order) is banded.
function [K, rhs, lambda, order] = kkt_solver_system(chain, y, kappa, tau, delta)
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
  K = [kappa * (Gb * Gb.') + H + tau * D, Gh; Gh.', -delta * speye(nY)];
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
