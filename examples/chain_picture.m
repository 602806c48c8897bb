% CHAIN_PICTURE  Write a PNG of a chain before (left) and after (right).
%
%   chain_picture(file, heading, before, beforeTitle, after, afterTitle, ghost)
%
% Both panels share one set of axes limits, with ghost drawn grey behind
% the right-hand chain.  Needs no display: the figure stays invisible (in
% Octave, gnuplot renders it).
function chain_picture(file, heading, before, beforeTitle, after, afterTitle, ghost)
  h = figure('visible', 'off', 'position', [0 0 1400 700]);
  limits = joint_limits({before, after, ghost});
  axes('position', [0.02 0.05 0.47 0.85]);
  chain_plot(before, []);
  axis(limits);
  title(beforeTitle);
  axes('position', [0.51 0.05 0.47 0.85]);
  chain_plot(after, ghost);
  axis(limits);
  title(afterTitle);
  axes('position', [0 0.94 1 0.05], 'visible', 'off');
  text(0.5, 0.5, heading, 'horizontalalignment', 'center', 'fontsize', 14);
  if (exist('OCTAVE_VERSION', 'builtin'))
    quiet = warning('off', 'print:nogs');   % pngcairo needs no Ghostscript
    print(h, file, '-dpngcairo', '-r100');
    warning(quiet);
  else
    print(h, file, '-dpng', '-r100');
  end
  close(h);
end

function limits = joint_limits(chains)
  points = zeros(3, 0);
  for k = 1:numel(chains)
    ch = chains{k};
    if (isempty(ch))
      continue;
    end
    o = ch.bodyPose(1:3, :);
    points = [points, o + ch.proximalOffset, o + ch.distalOffset, ch.anchorTarget, zeros(3, 1)];
  end
  % A cube around all of them, so that the three axes share one scale.
  middle = (min(points, [], 2) + max(points, [], 2)) / 2;
  half = max(max(points, [], 2) - min(points, [], 2)) / 2 + 0.5;
  low = middle - half;
  high = middle + half;
  limits = reshape([low, high].', 1, []);
end
