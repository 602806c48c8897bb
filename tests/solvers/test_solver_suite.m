% The solver suite: chains that chain_build did not make (random coils,
% regular helices, nearly straight chains, strong contact with and without
% chain_prestress), N = 10 to 1000 (the nearly straight chain of 1000
% bodies pushed by 10% ends its first stage at a saddle point whose
% negative curvature only turns of 1e-3 rad can use; strong contact at 1000
% bodies moved by 1%), the tip moved by 1% to 10% of the
% contour length in random directions, each solved with the default
% options and verified apart from the solver from quenmir's outputs alone
% (|c_hard| and the least-squares dual residual).  A converged report must
% verify, and an unconverged one must not sit at a verified KKT point.
% With QUENMIR_SOLVER_CASES naming a file, every case's chain, target and
% answer are written to it bit for bit, for Python to solve the same and
% compare (tests/python/test_solver.py).  Run by CTest through octave-cli
% with the module folder, toolbox/ and this folder on the path.
function test_solver_suite()
  % family, N, seed, move, prestress; every row must converge.
  cases = {
    'coil',      10, 1, 0.05, false
    'coil',      40, 2, 0.10, false
    'coil',     100, 1, 0.01, false
    'coil',     100, 2, 0.05, false
    'coil',     200, 1, 0.01, false
    'coil',     200, 1, 0.10, false
    'helix',     40, 1, 0.10, false
    'helix',    200, 2, 0.05, false
    'straight',  40, 1, 0.01, false
    'straight', 100, 1, 0.05, false
    'straight', 200, 1, 0.10, false
    'contact',   10, 2, 0.10, false
    'contact',   40, 1, 0.05, false
    'contact',   40, 2, 0.10, true
    'contact',  100, 1, 0.01, true
    'contact',  100, 1, 0.10, true
    'contact',  100, 1, 0.05, false
    'contact',  200, 1, 0.05, false
    'contact',  200, 1, 0.10, true
    'straight', 1000, 1, 0.05, false
    'straight', 1000, 1, 0.10, false
    'contact',  1000, 1, 0.01, false
  };
  quiet = struct('verbose', 0);
  record = getenv('QUENMIR_SOLVER_CASES');
  out = -1;
  if (~isempty(record))
    out = fopen(record, 'w');
    closer = onCleanup(@() fclose(out));
  end
  for k = 1:size(cases, 1)
    [family, N, seed, move, prestress] = cases{k, :};
    rest = suite_chain(family, N, seed);
    if (prestress)
      rest = chain_prestress(rest, 1);
    end
    target = suite_target(rest, move, seed);
    [settled, info] = solve_elastic_newton(rest, target, quiet);
    v = verify_equilibrium(settled, target, 1);
    fprintf('  %-8s N %3d seed %d move %4.0f%%%s: %s, %3d Newton steps, |c_hard| %.1e, dual %.1e, E %.4e\n', ...
            family, N, seed, 100 * move, repmat(' (prestressed)', 1, prestress), info.status, info.iterations, ...
            v.hard, v.dualRelative, v.energy);
    name = sprintf('%s N = %d seed %d move %g', family, N, seed, move);
    if (out >= 0)
      write_case(out, sprintf('%s-%d-%d-%g%s', family, N, seed, move, repmat('-prestressed', 1, prestress)), ...
                 rest, target, settled, info);
    end
    expect(info.converged, '%s: %s', name, info.message);
    expect(v.hard <= 1e-10 * N && v.tip <= 1e-10 * N, '%s: reported converged, verified |c_hard| %.1e', name, v.hard);
    expect(v.dualRelative <= 1e-8, '%s: reported converged, verified relative dual %.1e', name, v.dualRelative);
    expect(info.iterations <= 100, '%s: %d Newton steps', name, info.iterations);
    % A local minimum, not only a KKT point: the steps on the way are taken
    % on their own curvature, the end must have the inertia of a minimum.
    expect(isequal(info.inertia, [6 * N, 3 * N + 6, 0]), '%s: inertia %s at the end: %s', name, ...
           mat2str(info.inertia), info.message);
  end
  check_lower_energy();
  check_slow_relaxation();
  fprintf('all solver suite checks passed\n');
end

% One case as test_solver.py reads it: a line per record, each array as
% its count and the hex bit patterns of its doubles.
function write_case(out, name, rest, target, settled, info)
  fields = {'bodyCount', 'contactStrength', 'contactWidth', 'axisA', 'axisB', 'axisC', 'distalOffset', ...
            'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', 'restAngleB', ...
            'restAngleC', 'anchorTarget', 'clampDirections'};
  fprintf(out, 'case %s %s %d\n', name, info.status, info.iterations);
  for k = 1:numel(fields)
    write_array(out, ['chain ', fields{k}], rest.(fields{k}));
  end
  write_array(out, 'target', target);
  for k = 2:numel(fields)
    write_array(out, ['solved ', fields{k}], settled.(fields{k}));
  end
  write_array(out, 'multipliers', info.multipliers);
  write_array(out, 'energy', info.energy);
  fprintf(out, 'end\n');
end

function write_array(out, label, values)
  words = cellstr(num2hex(double(values(:))));
  fprintf(out, '%s %d%s\n', label, numel(values), sprintf(' %s', words{:}));
end

% Straight to the final target first (the default) against the same move
% in 8 equal stages solved tightly, a path-following run: the direct
% minimisation must not end at a higher energy.
function check_lower_energy()
  rest = suite_chain('coil', 100, 1);
  target = suite_target(rest, 0.01, 1);
  [direct, a] = solve_elastic_newton(rest, target, struct('verbose', 0));
  [path, b] = solve_elastic_newton(rest, target, struct('verbose', 0, 'stages', 8, 'stageTolerance', 1e-10));
  ea = verify_equilibrium(direct, target, 1).energy;
  eb = verify_equilibrium(path, target, 1).energy;
  fprintf('  coil N 100, 1%%: direct E %.4e (%d steps), path-following E %.4e (%d steps, %s)\n', ea, a.iterations, ...
          eb, b.iterations, b.status);
  expect(a.converged && ea <= eb * (1 + 1e-9), 'the default ended higher: %.4e against %.4e', ea, eb);
end

% The strong-contact coil of 1000 bodies with its tip held where it is: a
% relaxation whose energy falls by under 1e-6 of itself per step for tens
% of steps before its last unstable direction goes.  Such a stage makes
% progress and must not be cut back (that ended at the step limit).
function check_slow_relaxation()
  N = 1000;
  rest = suite_chain('contact', N, 1);
  target = rest.anchorTarget;
  [settled, info] = solve_elastic_newton(rest, target, struct('verbose', 0));
  v = verify_equilibrium(settled, target, 1);
  fprintf('  contact N %d, tip held: %s, %d Newton steps in %d stage(s), dual %.1e\n', N, info.status, ...
          info.iterations, numel(info.steps), v.dualRelative);
  expect(info.converged && v.hard <= 1e-10 * N && v.dualRelative <= 1e-8, 'the relaxation ended %s: %s', ...
         info.status, info.message);
  expect(isequal(info.inertia, [6 * N, 3 * N + 6, 0]), 'the relaxation ended at inertia %s', mat2str(info.inertia));
end

function expect(condition, varargin)
  if (~condition)
    error('test_solver_suite: %s', sprintf(varargin{:}));
  end
end
