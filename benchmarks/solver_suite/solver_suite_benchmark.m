% SOLVER_SUITE_BENCHMARK  One size of the solver suite's table: every family and tip move at N bodies.
%
%   solver_suite_benchmark(N)
%   solver_suite_benchmark(N, families, moves, compare)
%
% The chains of tests/solvers (suite_chain: 'coil', 'helix', 'straight',
% 'contact'; 'contact+' is the strong-contact coil after chain_prestress)
% and the tip moved by each fraction of moves of the contour length
% (suite_target), solved by solve_elastic_newton with the default options
% and verified apart from it (verify_equilibrium).  With compare (true),
% each case is also solved by following the path (8 equal stages, each
% to 1e-10), and both final energies are printed.  A saddle point is never
% counted converged (status 'saddle'); the row counts the converged cases
% that end at the inertia of a strict minimum beside them.  Prints one line
% per case beginning with 'CASE' and a summary line beginning with 'ROW'.
% Needs the
% module folder, toolbox/ and tests/solvers on the path.
function solver_suite_benchmark(N, families, moves, compare)
  if (nargin < 2)
    families = {'coil', 'helix', 'straight', 'contact', 'contact+'};
  end
  if (nargin < 3)
    moves = [0.01, 0.05, 0.1];
  end
  if (nargin < 4)
    compare = true;
  end
  warning('off', 'all');
  quiet = struct('verbose', 0);
  converged = 0;
  verified = 0;
  count = 0;
  steps = [];
  seconds = [];
  lower = 0;
  compared = 0;
  minima = 0;   % converged cases at the inertia of a strict minimum
  for f = 1:numel(families)
    family = families{f};
    rest = suite_chain(strrep(family, '+', ''), N, 1);
    if (family(end) == '+')
      rest = chain_prestress(rest, 1);
    end
    for move = moves
      target = suite_target(rest, move, 1);
      t = tic();
      [settled, info] = solve_elastic_newton(rest, target, quiet);
      seconds(end+1) = toc(t);
      v = verify_equilibrium(settled, target, 1);
      good = v.hard <= 1e-10 * N && v.tip <= 1e-10 * N && v.dualRelative <= 1e-8;
      count = count + 1;
      converged = converged + info.converged;
      minima = minima + (info.converged && isequal(info.inertia, [6 * N, 3 * N + 6, 0]));
      verified = verified + good;
      steps(end+1) = info.iterations;
      other = '-';
      if (compare)
        [path, b] = solve_elastic_newton(rest, target, struct('verbose', 0, 'stages', 8, 'stageTolerance', 1e-10));
        w = verify_equilibrium(path, target, 1);
        if (b.converged)
          other = sprintf('%.4e', w.energy);
          if (info.converged)   % energies compared only where both converged
            compared = compared + 1;
            lower = lower + (v.energy <= w.energy * (1 + 1e-9));
          end
        else
          other = sprintf('(%s)', b.status);
        end
      end
      fprintf('CASE %d | %s | %.0f%% | %s | %d | %.1f | %.1e | %.1e | %.4e | %s\n', N, family, 100 * move, info.status, ...
              info.iterations, seconds(end), v.hard, v.dualRelative, v.energy, other);
    end
  end
  fprintf('ROW %d | %d/%d | %d/%d | %d/%d | %d | %d | %.1f | %.1f | %d/%d\n', N, converged, count, verified, count, ...
          minima, converged, round(median(steps)), max(steps), median(seconds), max(seconds), lower, compared);
end
