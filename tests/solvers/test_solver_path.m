% opts.mode 'path' on the arch of suite_arch, whose quasi-static path has
% two snap-throughs.  The oracle, apart from the path mode: the same move
% followed by solve_elastic_newton in 'direct' in steps of 1e-4 of the move
% over 0.675 .. 0.73 (each stage from the last pose, tolerance 1e-10, every
% pose a strict minimum by its inertia): the followed minimum ends between
% 0.6800 and 0.6801 (the energy falls by 1.0e-3 there, body 16 moves most)
% and between 0.7192 and 0.7193 (by 1.88e-2, body 16 again).  The main
% snap is also checked here by a cheap walk in 'direct' on both sides of
% the fraction the path mode reports.  Where no snap occurs (the tip moved
% to the other side) the path ends where a 64-stage tight continuation
% ends.  Run by CTest through octave-cli with the module folder, toolbox/
% and this folder on the path.
function test_solver_path()
  check_snaps();
  check_no_snap();
  check_refusal();
  fprintf('all solver path checks passed\n');
end

function check_snaps()
  [arch, target] = suite_arch(40, 0.4);
  [settled, info] = solve_elastic_newton(arch, target, struct('mode', 'path', 'verbose', 0));
  v = verify_equilibrium(settled, target, 1);
  expect(info.converged && v.hard <= 1e-12 && v.dualRelative <= 1e-8, 'the arch ended %s', info.message);
  fprintf('  arch N 40, lift 40%%: %s, %d Newton steps, %d snap(s):', info.status, info.iterations, numel(info.snaps));
  fprintf(' %.4f (energy %+.3e, body %d)', [[info.snaps.fraction]; [info.snaps.energyJump]; [info.snaps.body]]);
  fprintf('\n');
  folds = [0.68005, 1.0e-3; 0.71925, 1.88e-2];   % the oracle: fraction, energy released
  expect(numel(info.snaps) == size(folds, 1), '%d snaps reported, the oracle has %d', numel(info.snaps), size(folds, 1));
  for k = 1:size(folds, 1)
    snap = info.snaps(k);
    expect(abs(snap.fraction - folds(k, 1)) <= 1e-3, 'snap %d at %.5f, the oracle''s fold at %.5f', k, ...
           snap.fraction, folds(k, 1));
    expect(abs(-snap.energyJump - folds(k, 2)) <= 0.15 * folds(k, 2), 'snap %d released %.3e, the oracle %.3e', k, ...
           -snap.energyJump, folds(k, 2));
    expect(snap.body == 16, 'snap %d moved body %d most, the oracle body 16', k, snap.body);
  end
  % The path: ascending fractions from 0 to 1, the end's energy and force
  % those of the answer, the energy continuous but at the snaps: between
  % records it changes by the work of the anchor's force, to within a fifth
  % of the smaller release.
  p = info.path;
  expect(p.fraction(1) == 0 && p.fraction(end) == 1 && all(diff(p.fraction) > 0), 'the path''s fractions');
  expect(abs(p.energy(end) - v.energy) <= 1e-12 * v.energy, 'the path ends at energy %.6e, the answer %.6e', ...
         p.energy(end), v.energy);
  move = target - arch.anchorTarget;
  work = 0.5 * (p.force(:, 1:end-1) + p.force(:, 2:end)).' * move .* diff(p.fraction).';
  miss = abs(diff(p.energy).' - work);
  jumps = find(miss > 0.2 * min(folds(:, 2)));
  snapped = [info.snaps.fraction];
  expect(numel(jumps) == numel(snapped) && all(p.fraction(jumps(:).' + 1) > snapped - 1e-3) ...
         && all(p.fraction(jumps(:).') < snapped + 1e-3), ...
         'the path''s energy jumps at %s, the snaps at %s', mat2str(p.fraction(jumps), 4), ...
         mat2str([info.snaps.fraction], 4));
  % The main snap seen from 'direct': 0.004 of the move before the
  % reported fraction the chain is on the followed minimum (its energy that
  % of the path), 0.004 after on the one it jumped to.
  tight = struct('verbose', 0, 'tolerance', 1e-10);
  f = info.snaps(2).fraction;
  walk = arch;
  for g = [(1:48) / 48 * (f - 0.004), f + 0.004]
    walk = solve_elastic_newton(walk, arch.anchorTarget + g * move, tight);
    if (g < f)
      before = verify_equilibrium(walk, walk.anchorTarget, 1).energy;
    end
  end
  after = verify_equilibrium(walk, walk.anchorTarget, 1).energy;
  expected = interp1(p.fraction, p.energy, f - 0.004);
  expect(abs(before - expected) <= 1e-3 * expected, 'before the snap ''direct'' has energy %.6e, the path %.6e', ...
         before, expected);
  expect(before - after >= 0.8 * folds(2, 2), 'across the snap ''direct'' released only %.3e', before - after);
end

function check_no_snap()
  [arch, target] = suite_arch(40, -0.3);
  [settled, info] = solve_elastic_newton(arch, target, struct('mode', 'path', 'verbose', 0));
  tight = struct('verbose', 0, 'tolerance', 1e-10);
  walk = arch;
  for k = 1:64
    [walk, w] = solve_elastic_newton(walk, arch.anchorTarget + (k / 64) * (target - arch.anchorTarget), tight);
  end
  apart = max(max(abs(settled.bodyPose(1:3, :) - walk.bodyPose(1:3, :))));
  fprintf('  arch N 40, lowered 30%%: %s, %d Newton steps, %d snap(s), %.1e from the 64-stage continuation\n', ...
          info.status, info.iterations, numel(info.snaps), apart);
  expect(info.converged && w.converged, 'path %s; 64 stages %s', info.message, w.message);
  expect(isempty(info.snaps), 'a snap reported where none occurs');
  expect(apart <= 1e-6, 'the path ends %.1e from the 64-stage continuation', apart);
end

function check_refusal()
  rest = suite_chain('coil', 8, 1);
  try
    solve_elastic_newton(rest, rest.anchorTarget, struct('mode', 'path', 'linearSolver', 'backslash'));
    identifier = '';
  catch failure
    identifier = failure.identifier;
  end
  expect(strcmp(identifier, 'chain:badOption'), 'mode ''path'' with the backslash solve: %s', identifier);
end

function expect(condition, varargin)
  if (~condition)
    error('test_solver_path: %s', sprintf(varargin{:}));
  end
end
