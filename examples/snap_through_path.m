% SNAP_THROUGH_PATH  The figure docs/figures/snap_through_path.png: the arch of
% the solver suite (tests/solvers/suite_arch.m) followed along its
% quasi-static path (solve_elastic_newton, opts.mode 'path'), the force of
% the anchor on the tip and the energy against the fraction of the move,
% the snap-throughs marked.
%
%   snap_through_path(file)
%
% Needs the module folder, toolbox/ and tests/solvers on the path, and
% gnuplot (graphics_toolkit gnuplot draws without a display).
function snap_through_path(file)
  [arch, target] = suite_arch(40, 0.4);
  [~, info] = solve_elastic_newton(arch, target, struct('mode', 'path', 'verbose', 0));
  p = info.path;
  move = (target - arch.anchorTarget) / norm(target - arch.anchorTarget);
  graphics_toolkit('gnuplot');
  h = figure('visible', 'off', 'position', [0 0 900 650]);
  subplot(2, 1, 1);
  plot(p.fraction, sqrt(sum(p.force .^ 2, 1)), 'b.-', p.fraction, move.' * p.force, 'g.-');
  mark(info.snaps);
  ylabel('force of the anchor on the tip');
  legend({'|force|', 'force along the move'}, 'location', 'southwest');
  title(sprintf('arch of 40 bodies, tip lifted by 40%% of its length: %d snap-throughs', numel(info.snaps)));
  subplot(2, 1, 2);
  plot(p.fraction, p.energy, 'r.-');
  mark(info.snaps);
  for k = 1:numel(info.snaps)
    s = info.snaps(k);
    text(0.02, max(p.energy) * (0.45 - 0.15 * k), ...
         sprintf('snap %d at %.4f of the move: energy %+.2e, body %d moved most', k, s.fraction, s.energyJump, s.body));
  end
  xlabel('fraction of the move');
  ylabel('energy');
  quiet = warning('off', 'print:nogs');
  print(h, file, '-dpngcairo', '-r90');
  warning(quiet);
  close(h);
end

function mark(snaps)
  limits = ylim();
  hold on;
  for k = 1:numel(snaps)
    plot([snaps(k).fraction, snaps(k).fraction], limits, 'k--');
  end
  hold off;
  xlim([0 1]);
end
