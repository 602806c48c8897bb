% CURVE_CHAIN_EXAMPLE  A chain along a measured centreline: read, built at rest, its tip moved, solved, drawn.
%
%   curve_chain_example
%   curve_chain_example(outputDirectory)
%
% Reads examples/filament.csv (200 points x, y, z, one a row, from the free
% end to the clamped end: a tracked filament with its measurement noise),
% builds the chain whose joints are those points (chain_from_curve: at rest
% as built, its clamped end moved to the origin), moves its tip by a tenth
% of its length, solves the elastic equilibrium (solve_elastic_newton),
% checks the answer apart from the solver (|c_hard| from chain_constraints)
% and writes the picture curve_chain.png into outputDirectory (default: the
% current folder).  Returns nothing; raises an error when the solve fails.
function curve_chain_example(outputDirectory)
  if (nargin < 1)
    outputDirectory = pwd();
  end
  here = fileparts(mfilename('fullpath'));
  points = dlmread(fullfile(here, 'filament.csv'), ',', 1, 0).';   % 3 x 200, one column a point
  [chain, info] = chain_from_curve(points);                       % 199 bodies, every residual 0
  rods = sqrt(sum(diff(points, 1, 2) .^ 2, 1));
  target = chain.anchorTarget + 0.1 * sum(rods) * [0; 0; 1];        % the tip a tenth of the length up
  [settled, report] = solve_elastic_newton(chain, target, struct('verbose', false));
  c = chain_constraints(settled);
  hard = norm(c(chain_columns(settled).hard), inf);
  fprintf('curve_chain_example: %d bodies, moved by [%.3g %.3g %.3g]; converged %d in %d steps, |c_hard| = %.1e\n', ...
         chain.bodyCount, info.translation, report.converged, report.iterations, hard);
  if (~report.converged || hard > 1e-9)
    error('curve_chain_example: the solve did not converge (%s)', report.message);
  end
  quiet = warning('off', 'print:nogs');                             % pngcairo needs no Ghostscript
  warning('off', 'Octave:gnuplot-graphics');
  h = figure('visible', 'off');
  chain_plot(settled, chain);                                       % the equilibrium over the chain as built
  title('A measured filament, its tip moved');
  print(h, fullfile(outputDirectory, 'curve_chain.png'), '-dpngcairo');
  close(h);
  warning(quiet);
end
