% SUITE_TARGET  The tip target of a suite case: the tip moved by fraction of
% the contour length (N rods of unit length) in a random direction.
%
%   target = suite_target(chain, fraction, seed)
function target = suite_target(chain, fraction, seed)
  state = randn('state');
  randn('state', seed + 7919);
  direction = randn(3, 1);
  randn('state', state);
  target = chain.contactSiteB(:, 1) + fraction * chain.bodyCount * direction / norm(direction);
end
