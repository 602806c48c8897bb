% CHAIN_PLOT  Draw a chain into the current axes, optionally beside a reference shape.
%
%   h = chain_plot(chain)
%   h = chain_plot(chain, reference)
%
% Every body is drawn as a rod from its proximal to its distal joint point
% (origin plus proximalOffset to origin plus distalOffset), in blue; open
% joints show as gaps.  Marked: the clamp at the world origin (black
% square), the tip, which is the anchored point contactSiteB of body 0
% (blue circle), and the anchor target (red star).  reference, when given
% and not empty, is another chain drawn in grey underneath, for
% example the chain before a solve.
%
% Inputs
%   chain      a chain struct (see chain_build).
%   reference  a chain struct or [] (none).
% Output
%   h  struct of graphics handles: chain (the rods), reference (the grey
%      rods, [] without a reference), clamp, tip, target.
%
% The rods of a chain are one line object (NaN between bodies), so a chain
% of 10^5 bodies draws in about a second.  The axes keep their hold state;
% the view is 3-D with equal scales on the three axes.
%
% To save a picture without a display and without Ghostscript (Octave):
%
%   h = figure('visible', 'off');
%   chain_plot(chain);
%   print(h, 'chain.png', '-dpngcairo');
%
% (Octave's gnuplot toolkit draws without a display: graphics_toolkit
% gnuplot, with the gnuplot-nox package on Debian.  In MATLAB, print with
% '-dpng'.)
function h = chain_plot(chain, reference)
  usage = 'chain_plot(chain, reference)';
  N = chain_check(chain, 'chain_plot', 'first', usage);
  check_chain_values(chain, 'chain_plot');
  if (nargin < 2)
    reference = [];
  end
  if (~isempty(reference))
    chain_check(reference, 'chain_plot', 'second', usage);
    check_chain_values(reference, 'chain_plot', 'reference');
  end
  held = ishold();
  hold on;
  h.reference = [];
  if (~isempty(reference))
    [x, y, z] = rods(reference);
    h.reference = plot3(x, y, z, '-', 'color', [0.5 0.5 0.5], 'linewidth', 2);
  end
  [x, y, z] = rods(chain);
  h.chain = plot3(x, y, z, '-', 'color', [0.1 0.25 0.85], 'linewidth', 2 + (N <= 200));
  h.clamp = plot3(0, 0, 0, 'ks', 'markersize', 8, 'markerfacecolor', 'k');
  t = chain.anchorTarget;
  h.target = plot3(t(1), t(2), t(3), 'r*', 'markersize', 14, 'linewidth', 2);
  p = chain.contactSiteB(:, 1);
  h.tip = plot3(p(1), p(2), p(3), 'o', 'color', [0.1 0.25 0.85], 'markersize', 10, 'linewidth', 2);
  if (~held)
    hold off;
  end
  grid on;
  axis equal;
  xlabel('x');
  ylabel('y');
  zlabel('z');
  view(35, 25);
end

% The rods as one polyline: proximal point, distal point, NaN, body after body.
function [x, y, z] = rods(chain)
  origins = chain.bodyPose(1:3, :);
  ends = [origins + chain.proximalOffset; origins + chain.distalOffset; nan(3, chain.bodyCount)];
  x = reshape(ends([1 4 7], :), [], 1);
  y = reshape(ends([2 5 8], :), [], 1);
  z = reshape(ends([3 6 9], :), [], 1);
end
