% CHAIN_PULLBACK  Gradients by the fixed coordinates x of apply_chain_step(base, x).
%
%   Gx = chain_pullback(x, G)
%
% Turns the module's gradients, which are by a small step from the current
% chain, into gradients by x.
%
% The module's rows are derivatives along a small rotation applied on top
% of the body's current orientation exp(w): exp(w + dw) = exp(J(w) dw) exp(w)
% with the left Jacobian J(w) = I + (1 - cos t)/t^2 W + (t - sin t)/t^3 W^2,
% t = |w|.  So every body's rotation rows are multiplied by J(w)'; the
% translation rows stay as they are.  This is what an optimiser that owns x
% (sqp, fmincon) needs; at x = 0, J = I and Gx = G.  G may
% be sparse and have any number of columns.
function Gx = chain_pullback(x, G)
  n = numel(x);
  blocks = cell(1, n / 6);
  for b = 1:n/6
    blocks{b} = blkdiag(eye(3), left_jacobian(x(6*b-2:6*b)).');
  end
  Gx = sparse(blkdiag(blocks{:})) * G;
end

function J = left_jacobian(w)
  t = norm(w);
  W = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
  if (t < 1e-6)
    J = eye(3) + W / 2 + (W * W) / 6;   % the series; the closed form cancels here
  else
    J = eye(3) + ((1 - cos(t)) / t^2) * W + ((t - sin(t)) / t^3) * (W * W);
  end
end
