% CHAIN_PLOT  Draw the chain into the current axes.
%
%   chain_plot(chain, ghost)
%
% Every body is a rod from its proximal to its distal joint point, coloured from the free tip (body 0,
% blue) to the clamped body (N-1, red); the clamp at the world origin as a
% black square; the anchor target as a red star and the anchored point as a
% circle.  ghost, if not empty, is another chain drawn thin and grey
% underneath for comparison.
function chain_plot(chain, ghost)
  hold on;
  if (nargin > 1 && ~isempty(ghost))
    [x, y, z] = rod_lines(ghost);
    plot3(rows_with_gaps(x), rows_with_gaps(y), rows_with_gaps(z), '-', 'color', [0.7 0.7 0.7], 'linewidth', 1);
  end
  N = chain.bodyCount;
  [x, y, z] = rod_lines(chain);
  if (N > 200)
    % A long chain: ten coloured sections, each one line object (one
    % plot call per body would take gnuplot minutes).
    edges = round(linspace(0, N, 11));
    for k = 1:10
      b = edges(k)+1:edges(k+1);
      s = (k - 0.5) / 10;
      plot3(rows_with_gaps(x(:, b)), rows_with_gaps(y(:, b)), rows_with_gaps(z(:, b)), '-', ...
            'color', [0.1 + 0.75 * s, 0.25, 0.85 - 0.75 * s], 'linewidth', 2);
    end
  else
    colours = [linspace(0.1, 0.85, N); 0.25 * ones(1, N); linspace(0.85, 0.1, N)].';
    for b = 1:N
      plot3(x(:, b), y(:, b), z(:, b), '-', 'color', colours(b, :), 'linewidth', 3);
    end
    origins = chain.bodyPose(1:3, :);
    plot3(origins(1, :), origins(2, :), origins(3, :), '.', 'color', [0.2 0.2 0.2], 'markersize', 6);
  end
  plot3(0, 0, 0, 'ks', 'markersize', 7, 'markerfacecolor', 'k');
  t = chain.anchorTarget;
  plot3(t(1), t(2), t(3), 'r*', 'markersize', 14, 'linewidth', 2);
  p = chain.contactSiteB(:, 1);
  plot3(p(1), p(2), p(3), 'o', 'color', [0.1 0.25 0.85], 'markersize', 10, 'linewidth', 2);
  grid on;
  xlabel('x'); ylabel('y'); zlabel('z');
  view(35, 25);
end

% Columns of proximal and distal end points, one column per body.
function [x, y, z] = rod_lines(chain)
  origins = chain.bodyPose(1:3, :);
  lower = origins + chain.proximalOffset;
  upper = origins + chain.distalOffset;
  x = [lower(1, :); upper(1, :)];
  y = [lower(2, :); upper(2, :)];
  z = [lower(3, :); upper(3, :)];
end

% The columns of a 2 x n array of segment end points as one polyline with
% NaN gaps between the segments.
function v = rows_with_gaps(ends)
  v = [ends; nan(1, size(ends, 2))];
  v = v(:);
end
