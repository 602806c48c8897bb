% CHAIN_PULLBACK  Gradients by the fixed coordinates x of apply_chain_step(base, x).
%
%   Gx = chain_pullback(x, G)
%
% Inputs
%   x   6N real doubles: the coordinates an optimiser owns (translations in
%       the length unit, rotation vectors in radians, per body as in
%       apply_chain_step), the chain being apply_chain_step(base, x).
%   G   6N x m, full or sparse, any m >= 0: gradients taken at that chain
%       along small steps, as quenmir and chain_constraints return them
%       (columns of G, the energy gradient g, a combination G*lambda + g, or
%       the gradient of your own objective, see below).
% Output
%   Gx  6N x m, sparse when G is: the same gradients by x.
%
% The module's rows are derivatives along a small rotation applied on top
% of the body's current orientation exp(w): exp(w + dw) = exp(J(w) dw) exp(w)
% with the left Jacobian J(w) = I + (1 - cos t)/t^2 W + (t - sin t)/t^3 W^2,
% t = |w|, W = [w]x.  So every body's rotation rows are multiplied by J(w)';
% the translation rows stay as they are.  At x = 0, J = I and Gx = G.  The
% cost is linear in N: one sparse block-diagonal P' (12N entries) times G.
%
% The gradient of your own objective along the module's motions
%   For f(step(chain, dq)) at dq = 0 (then pulled back by this function):
%   - f depends on a point p fixed to body b (a contact site, or
%     origin + offset): translation rows 6b+1..6b+3 get df/dp, rotation rows
%     6b+4..6b+6 get cross(p - origin_b, df/dp), origin_b = bodyPose(1:3, b+1);
%   - f depends on a body vector v (an axis, an offset): the rotation rows
%     get cross(v, df/dv), the translation rows nothing;
%   - sum these over every point and vector f reads.
%   Example, f = |contactSiteA(:, 1) - p0|^2 / 2 (the site of body 0 drawn to p0):
%     d = chain.contactSiteA(:, 1) - p0;
%     r = chain.contactSiteA(:, 1) - chain.bodyPose(1:3, 1);
%     grad = zeros(6 * N, 1);  grad(1:3) = d;  grad(4:6) = cross(r, d);
%     gradX = chain_pullback(x, grad);
%
% See also chain_pullback_hessian (the second derivatives by x).
function Gx = chain_pullback(x, G)
  usage = 'chain_pullback(x, G)';
  if (nargin ~= 2)
    error('chain:badArgument', 'chain_pullback: takes two arguments, got %d; call %s', nargin, usage);
  end
  if (~isvector(x) && isnumeric(G) && isvector(G) && size(x, 1) == numel(G))
    error('chain:badArgument', ...
          'chain_pullback: the arguments are in the wrong order (a %d x %d matrix, then a vector of %d); call %s', ...
          size(x, 1), size(x, 2), numel(G), usage);
  end
  n = check_coordinates(x, 'chain_pullback', usage);
  if (~isnumeric(G) || ~isreal(G) || ndims(G) ~= 2 || size(G, 1) ~= n)
    hint = '';
    if (isnumeric(G) && ndims(G) == 2 && size(G, 2) == n)
      hint = ' (it looks transposed: G has one row per coordinate)';
    end
    error('chain:badArgument', ...
          'chain_pullback: the second argument (G) must be a real matrix with numel(x) = %d rows, got a %d x %d %s%s', ...
          n, size(G, 1), size(G, 2), class(G), hint);
  end
  Gx = rotation_pullback(x) * G;
end
