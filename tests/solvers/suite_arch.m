% SUITE_ARCH  The path-mode case of the solver suite: an arch that snaps through.
%
%   [arch, target] = suite_arch(N, lift)
%
% The shallow arc of suite_chain ('bent', N: 0.01 rad per link, so the
% side it buckles to is fixed, and slightly helical, so that it has no
% mirror symmetry to bifurcate by) with its
% tip pushed towards the clamp by a tenth of its contour length along the
% quasi-static path (solve_elastic_newton, 'path'; 'direct' ends at the same
% pose, to 1e-13): an arch, the clamp's tangent along the chord.  TARGET lifts the tip from there by LIFT times the contour length
% towards the side the arch bulges to (its middle body's offset from the
% chord): the clamp's tangent then points to the other side of the chord,
% the arch bulging out becomes the inverted one, and as the tip rises that
% minimum ends at a fold and the chain snaps through to the other side.
function [arch, target] = suite_arch(N, lift)
  rest = suite_chain('bent', N, 1);
  tip = rest.contactSiteB(:, 1);
  clamp = rest.bodyPose(1:3, N);
  chord = (tip - clamp) / norm(tip - clamp);
  [arch, info] = solve_elastic_newton(rest, tip - 0.1 * N * chord, struct('verbose', 0, 'mode', 'path'));
  if (~info.converged)
    error('suite_arch: the arch did not form: %s', info.message);
  end
  middle = arch.bodyPose(1:3, round(N / 2)) - clamp;
  bulge = middle - (middle.' * chord) * chord;
  target = arch.anchorTarget + lift * N * bulge / norm(bulge);
end
