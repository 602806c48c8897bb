% SUITE_TARGET  The tip target of a suite case: the tip moved by fraction of
% the contour length (N rods of unit length) in a random direction.
%
%   target = suite_target(chain, fraction, seed)
%
% A nearly straight chain is close to its full reach, where most
% directions lead out of it: the move's component along the chain's axis
% (clamp to tip) is turned inwards, and a target that still lies beyond
% the fully stretched chain less one rod is pulled in to that distance.
function target = suite_target(chain, fraction, seed)
  state = randn('state');
  randn('state', seed + 7919);
  direction = randn(3, 1);
  randn('state', state);
  N = chain.bodyCount;
  tip = chain.contactSiteB(:, 1);
  move = fraction * N * direction / norm(direction);
  clamp = chain.bodyPose(1:3, N);
  target = tip + move;
  if (norm(target - clamp) > N - 1)
    axis_ = (tip - clamp) / norm(tip - clamp);
    move = move - 2 * max(0, axis_.' * move) * axis_;
    target = tip + move;
    if (norm(target - clamp) > N - 1)
      target = clamp + (N - 1) * (target - clamp) / norm(target - clamp);
    end
  end
end
