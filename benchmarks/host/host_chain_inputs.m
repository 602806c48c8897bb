function args = host_chain_inputs(n, seed)
% HOST_CHAIN_INPUTS  The 18 inputs of quenmir for a random chain of n bodies.
%   args = host_chain_inputs(n, seed) returns them as a 1 x 18 cell, in call
%   order: orthonormal frames, offsets and contact sites of order one, a
%   contact width comparable to the site separations.
  if nargin < 2
    seed = 20261218;
  end
  rand('seed', seed);
  randn('seed', seed);
  u = unitColumns(randn(3, n));
  v = randn(3, n);
  v = unitColumns(v - u .* sum(u .* v, 1));
  w = cross(u, v);
  pose = [2 * (2 * rand(3, n) - 1); 2 * rand(4, n) - 1];
  distal = 2 * rand(3, n) - 1;
  proximal = 2 * rand(3, n) - 1;
  siteA = pose(1:3, :) + 2 * rand(3, n) - 1;
  siteB = pose(1:3, :) + 2 * rand(3, n) - 1;
  rest = 0.5 + 0.5 * (2 * rand(3, max(n - 1, 0)) - 1);
  g = unitColumns(randn(3, 2));
  args = {n, 6 * n + 3, 6, 0.7, 2.5, u, v, w, distal, proximal, siteA, siteB, ...
          pose, rest(1, :), rest(2, :), rest(3, :), 2 * rand(3, 1) - 1, g};
end

function x = unitColumns(x)
  x = x ./ sqrt(sum(x .^ 2, 1));
end
