% SCALING_PROBLEM  The elastic chain of the scaling benchmark at N bodies, built once and kept in cacheDir.
%
%   [rest, target, multipliers] = scaling_problem(N, cacheDir)
%
% The family: chain_build(N) with contactStrength 0.02 and contactWidth 0.5
% (the chain winds through space, a helix of pitch about 0.43 per body);
% its rest angles shifted by chain_prestress (kappa = 1) so that the chain
% as built is at rest under springs and contact; the tip target moved by
% 15% of the end-to-end distance |tip - clamp| along the unit vector of
% (1, 1, 1) minus its component along the end-to-end axis, so the whole
% chain bends.  multipliers are the rest's hard-constraint forces.
function [rest, target, multipliers] = scaling_problem(N, cacheDir)
  file = '';
  if (nargin > 1 && ~isempty(cacheDir))
    file = fullfile(cacheDir, sprintf('scaling_problem_%d.mat', N));
    if (exist(file, 'file'))
      saved = load(file);
      rest = saved.rest;
      target = saved.target;
      multipliers = saved.multipliers;
      return;
    end
  end
  rest = chain_build(N, struct('contactStrength', 0.02, 'contactWidth', 0.5));
  [rest, multipliers] = chain_prestress(rest, 1);
  tip = rest.contactSiteB(:, 1);
  span = tip - rest.bodyPose(1:3, N);
  axis_ = span / norm(span);
  direction = [1; 1; 1] - (sum([1; 1; 1] .* axis_)) * axis_;
  direction = direction / norm(direction);
  target = tip + 0.15 * norm(span) * direction;
  if (~isempty(file))
    save('-v7', file, 'rest', 'target', 'multipliers');
  end
end
