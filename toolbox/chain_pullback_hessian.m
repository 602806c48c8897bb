% CHAIN_PULLBACK_HESSIAN  Second derivatives by the fixed coordinates x of apply_chain_step(base, x).
%
%   Hx = chain_pullback_hessian(x, H, grad)
%
% For phi(x) = f(apply_chain_step(base, x)), a function of the chain such as
% the Lagrangian sum_k lambda_k c_k + w E:
%
% Inputs
%   x     6N real doubles: the coordinates (as in apply_chain_step and
%         chain_pullback).
%   H     6N x 6N, full or sparse: the Hessian of f along small steps at the
%         moved chain apply_chain_step(base, x), for example
%         quenmir_hessian(..., lambda, w) called on that chain.
%   grad  6N x 1: the gradient of f along small steps at the moved chain
%         (G*lambda + w*g from chain_constraints there), NOT pulled back.
% Output
%   Hx    6N x 6N sparse, symmetric: the Hessian of phi by x,
%
%     Hx = P' H P + T,
%
% P = blockdiag(I, J(w_b)) per body (J the left Jacobian of chain_pullback,
% so that grad_x phi = P' grad) and T the pull-back's own second-order
% term: per body, on its rotation rows, the 3 x 3 block
% d/dw (J(w)' grad_rot), symmetrised (its antisymmetric part is the
% bracket of two small rotations, which the symmetric Hessian drops).  At
% x = 0, Hx = H.  Linear in N in time and memory; units: energy per
% (length unit or radian)^2.
function Hx = chain_pullback_hessian(x, H, grad)
  usage = 'chain_pullback_hessian(x, H, grad)';
  if (nargin ~= 3)
    error('chain:badArgument', 'chain_pullback_hessian: takes three arguments, got %d; call %s', nargin, usage);
  end
  n = check_coordinates(x, 'chain_pullback_hessian', usage);
  if (~isnumeric(H) || ~isreal(H) || ndims(H) ~= 2 || size(H, 1) ~= n || size(H, 2) ~= n)
    error('chain:badArgument', ...
          'chain_pullback_hessian: the second argument (H) must be a real %d x %d matrix (numel(x) squared), got a %d x %d %s', ...
          n, n, size(H, 1), size(H, 2), class(H));
  end
  if (~isnumeric(grad) || ~isreal(grad) || ~isvector(grad) || numel(grad) ~= n)
    error('chain:badArgument', ...
          'chain_pullback_hessian: the third argument (grad) must be a real vector of numel(x) = %d doubles, got a %d x %d %s', ...
          n, size(grad, 1), size(grad, 2), class(grad));
  end
  N = n / 6;
  Pt = rotation_pullback(x);
  Hx = Pt * sparse(H) * Pt.';

  % T: derivative by w of J(w)' g = g - c1 (w x g) + c2 (w (w.g) - t^2 g),
  % with d c(t)/dw = (c'(t)/t) w':
  %   D = c1 [g]x - (w x g)(c1p w') + c2 ((w.g) I + w g' - 2 g w')
  %       + (w (w.g) - t^2 g)(c2p w').
  w = reshape(x, 6, N);
  w = w(4:6, :);
  g = reshape(full(grad), 6, N);
  g = g(4:6, :);
  t2 = sum(w .^ 2, 1);
  [c1, c2, c1p, c2p] = left_jacobian_coefficients(sqrt(t2));
  wg = sum(w .* g, 1);
  wxg = [w(2, :) .* g(3, :) - w(3, :) .* g(2, :);
         w(3, :) .* g(1, :) - w(1, :) .* g(3, :);
         w(1, :) .* g(2, :) - w(2, :) .* g(1, :)];
  u = -c1p .* wxg + c2p .* (w .* wg - t2 .* g);   % the column multiplying w'
  gx = [0 * c1; c1 .* g(3, :); -c1 .* g(2, :);    % c1 [g]x, column-major
       -c1 .* g(3, :); 0 * c1; c1 .* g(1, :);
       c1 .* g(2, :); -c1 .* g(1, :); 0 * c1];
  D = zeros(9, N);
  for l = 1:3
    for k = 1:3
      e = 3 * (l - 1) + k;   % entry (k, l), column-major
      D(e, :) = gx(e, :) + u(k, :) .* w(l, :) ...
                + c2 .* ((k == l) * wg + w(k, :) .* g(l, :) - 2 * g(k, :) .* w(l, :));
    end
  end
  D = (D + D([1 4 7 2 5 8 3 6 9], :)) / 2;
  base = 6 * (0:N-1);
  rows = repmat([4; 5; 6; 4; 5; 6; 4; 5; 6], 1, N) + base;
  cols = repmat([4; 4; 4; 5; 5; 5; 6; 6; 6], 1, N) + base;
  Hx = Hx + sparse(rows(:), cols(:), D(:), n, n);
  Hx = (Hx + Hx.') / 2;   % exactly symmetric despite the rounding of P' H P
end
