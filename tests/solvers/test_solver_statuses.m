% Checks the solvers' contract apart from convergence: every bad input is
% refused by name with an identifier, every status comes with its warning,
% a rest angle beyond the range of the bend angles is warned of and named
% where a solve stalls at it, the four solvers share one output
% convention, and the 'compiled' linear solve (quenmir_kkt, or its
% stand-in in standin/) reaches the same equilibrium as the backslash one
% and converges where it cannot count the inertia.  Run by CTest through octave-cli with
% the module folder, toolbox/ and this folder on the path.
function test_solver_statuses()
  check_bad_inputs();
  check_statuses();
  check_convention();
  check_kinks();
  check_budget_after_saddle();
  check_linear_solvers();
  check_unknown_inertia();
  fprintf('all solver status checks passed\n');
end

function check_bad_inputs()
  good = suite_chain('coil', 6, 1);
  target = good.anchorTarget + [0.1; 0; 0];
  nanChain = good;
  nanChain.axisA(2, 3) = NaN;
  infTarget = good;
  infTarget.anchorTarget(1) = Inf;
  complexChain = good;
  complexChain.contactSiteB = complexChain.contactSiteB + 1i;
  newton = @(varargin) solve_elastic_newton(varargin{:});
  cases = {
    @() newton(good, target, struct('stages', 0)),      'chain:badOption', 'opts.stages must be a whole number >= 1, got 0'
    @() newton(good, target, struct('stages', -1)),     'chain:badOption', 'opts.stages must be a whole number >= 1, got -1'
    @() newton(good, target, struct('stages', 2.5)),    'chain:badOption', 'opts.stages must be a whole number >= 1, got 2.5'
    @() newton(good, target, struct('kappa', -1)),      'chain:badOption', 'opts.kappa must be a real finite number > 0, got -1'
    @() newton(good, target, struct('tolerance', 0)),   'chain:badOption', 'opts.tolerance must be a real finite number > 0, got 0'
    @() newton(good, target, struct('kapa', 2)),        'chain:badOption', 'unknown option ''kapa''; the valid options are kappa, tolerance'
    @() newton(good, target, struct('linearSolver', 'lu')), 'chain:badOption', 'opts.linearSolver must be one of ''compiled'', ''backslash'''
    @() newton(good, [NaN; 0; 0]),                      'chain:badArgument', 'the second argument (target) must be a real finite 3-vector, got [NaN 0 0]'
    @() newton(good, [1i; 0; 0]),                       'chain:badArgument', 'target) must be a real finite 3-vector, got complex values'
    @() newton(nanChain, target),                       'chain:badChain', 'solve_elastic_newton: chain.axisA must be finite, got NaN in column 3'
    @() newton(infTarget, target),                      'chain:badChain', 'chain.anchorTarget must be finite, got Inf'
    @() newton(complexChain, target),                   'chain:badChain', 'chain.contactSiteB must be real, got complex values'
    @() solve_elastic_equilibrium(good, target, struct('stage', 2)), 'chain:badOption', 'solve_elastic_equilibrium: unknown option ''stage'''
    @() solve_elastic_sqp(good, target, 1),             'chain:badArgument', 'the third argument (opts) must be a struct of options'
    @() solve_elastic_sqp(good, target, struct('kappa', 0)), 'chain:badOption', 'solve_elastic_sqp: opts.kappa must be a real finite number > 0'
    @() solve_pose_recovery(nanChain),                  'chain:badChain', 'solve_pose_recovery: chain.axisA must be finite'
    @() solve_pose_recovery(good, struct('maxIteration', 3)), 'chain:badOption', 'unknown option ''maxIteration'''
    @() chain_build(5, struct('contactStrenght', 1)),   'chain:badOption', 'chain_build: unknown option ''contactStrenght''; the valid options are length, contactStrength'
    @() chain_build(5, struct('contactWidth', -1)),     'chain:badOption', 'chain_build: opts.contactWidth must be a real finite number > 0, got -1'
    @() chain_prestress(good),                          'chain:badArgument', 'chain_prestress: the second argument (kappa, the springs'' stiffness) must be a real finite number > 0, got nothing'
    @() chain_prestress(good, -2),                      'chain:badArgument', 'must be a real finite number > 0, got -2'
    @() chain_prestress(nanChain, 1),                   'chain:badChain', 'chain_prestress: chain.axisA must be finite'
  };
  for k = 1:size(cases, 1)
    [call, id, fragment] = cases{k, :};
    message = '';
    identifier = '';
    try
      call();
    catch failure
      message = failure.message;
      identifier = failure.identifier;
    end
    expect(strcmp(identifier, id) && ~isempty(strfind(message, fragment)), ...
           'bad input %d: expected %s "%s", got %s "%s"', k, id, fragment, identifier, message);
  end
end

% One case per status, each with the warning chain:<status>.
function check_statuses()
  coil = suite_chain('coil', 12, 2);
  two = suite_chain('coil', 2, 3);
  one = suite_chain('coil', 1, 3);
  quiet = struct('verbose', 0);
  cases = {
    'converged',   @() solve_elastic_newton(coil, suite_target(coil, 0.05, 2), quiet)
    'stepLimit',   @() solve_elastic_newton(coil, suite_target(coil, 0.1, 2), setfield(quiet, 'maxSteps', 1))
    'stalled',     @() solve_elastic_newton(coil, suite_target(coil, 0.1, 2), setfield(quiet, 'stageSteps', 1))
    'unreachable', @() solve_elastic_newton(coil, [20; 0; 0], quiet)
    'noFreedom',   @() solve_elastic_newton(two, two.anchorTarget + [0; 0.05; 0], quiet)
    'converged',   @() solve_elastic_newton(two, two.anchorTarget, quiet)
    'noFreedom',   @() solve_elastic_newton(one, one.anchorTarget + [0.01; 0; 0], quiet)
    'stalled',     @() solve_pose_recovery(apply_chain_step(coil, 0.6 * ones(6 * coil.bodyCount, 1)), quiet)
    'nonFinite',   @() solve_elastic_newton(coil, suite_target(coil, 0.05, 2), setfield(quiet, 'kappa', 1e308))
  };
  for k = 1:size(cases, 1)
    [status, call] = cases{k, :};
    lastwarn('');
    [~, info] = call();   % the warning is printed, and kept by lastwarn
    [~, id] = lastwarn();
    expect(strcmp(info.status, status), 'status case %d: expected %s, got %s (%s)', k, status, info.status, info.message);
    expect(info.converged == strcmp(status, 'converged'), 'status case %d: converged is %d', k, info.converged);
    if (strcmp(status, 'converged'))
      expect(isempty(id), 'status case %d: a converged solve warned %s', k, id);
    else
      expect(strcmp(id, ['chain:', status]), 'status case %d: warning %s, expected chain:%s', k, id, status);
    end
  end
end

% A spring whose rest angle lies below 0 pulls its angle to 0, where the
% energy has a kink and no smooth minimum: chain_prestress warns when it
% asks for such rest angles, and a solve that stalls at one says where.
function check_kinks()
  strong = suite_chain('contact', 12, 2);
  strong.contactStrength = 2;
  lastwarn('');
  chain_prestress(strong, 1);
  [~, id] = lastwarn();
  expect(strcmp(id, 'chain:restAngleRange'), 'chain_prestress warned ''%s'', expected chain:restAngleRange', id);
  coil = suite_chain('coil', 12, 2);
  coil.restAngleA(5) = -0.5;
  [~, info] = solve_elastic_newton(coil, coil.anchorTarget, struct('verbose', 0, 'maxSteps', 60));
  expect(~info.converged && ~isempty(strfind(info.message, 'kink')) ...
         && ~isempty(strfind(info.message, 'axis A of bodies 5 and 6')), 'the kink is not named: %s', info.message);
end

% A solve that reaches a saddle point at the final target leaves it along
% its negative curvature and solves again.  Whatever step budget cuts that
% second solve short, an answer that verifies is reported either converged
% at a strict local minimum or as the saddle point itself (status saddle,
% its warning, not converged), never as the pose the escape moved to.
function check_budget_after_saddle()
  rest = suite_chain('coil', 10, 1);
  target = suite_target(rest, 0.1, 1);
  quiet = struct('verbose', 0);
  [~, info] = solve_elastic_newton(rest, target, quiet);
  expect(numel(info.steps) >= 2 && info.fractions(1) == 1 && info.converged, ...
         'the fixture no longer ends its first stage at a saddle point: steps %s, fractions %s', ...
         mat2str(info.steps), mat2str(info.fractions));
  warning('off', 'chain:stepLimit');
  warning('off', 'chain:saddle');
  N = rest.bodyCount;
  saddles = 0;
  for budget = info.steps(1) + (1:info.steps(2))
    [settled, cut] = solve_elastic_newton(rest, target, setfield(quiet, 'maxSteps', budget));
    v = verify_equilibrium(settled, target, 1);
    verified = v.hard <= 1e-12 && v.tip <= 1e-12 && v.dualRelative <= 1e-8;
    answered = cut.converged || strcmp(cut.status, 'saddle');
    expect(answered == verified, 'budget %d: %s, verified |c_hard| %.1e, tip %.1e, dual %.1e (%s)', ...
           budget, cut.status, v.hard, v.tip, v.dualRelative, cut.message);
    expect(~cut.converged || isequal(cut.inertia, [6 * N, 3 * N + 6, 0]), 'budget %d: converged at inertia %s', ...
           budget, mat2str(cut.inertia));
    expect(~strcmp(cut.status, 'saddle') || cut.inertia(2) > 3 * N + 6, 'budget %d: a saddle at inertia %s', ...
           budget, mat2str(cut.inertia));
    saddles = saddles + strcmp(cut.status, 'saddle');
  end
  expect(saddles > 0, 'no budget ended at the saddle point: the fixture no longer reaches the saddle status');
  warning('on', 'chain:saddle');
  warning('on', 'chain:stepLimit');
end

% [chain, info] with status, message and converged from all four solvers,
% each verified apart from the solver where it says converged.
function check_convention()
  rest = suite_chain('helix', 8, 1);
  target = suite_target(rest, 0.05, 1);
  quiet = struct('verbose', false);
  calls = {@() solve_elastic_newton(rest, target, quiet), @() solve_elastic_equilibrium(rest, target, quiet), ...
           @() solve_elastic_sqp(rest, target), @() solve_pose_recovery(rest, quiet)};
  for k = 1:numel(calls)
    [chain, info] = calls{k}();
    expect(isstruct(chain) && all(isfield(info, {'status', 'message', 'converged', 'iterations'})), ...
           'solver %d: not the shared [chain, info] convention', k);
    if (info.converged && k < 4)
      v = verify_equilibrium(chain, target, 1);
      expect(v.hard < 1e-10 && v.dualRelative < 1e-7, 'solver %d says converged, verified |c_hard| %.1e, dual %.1e', ...
             k, v.hard, v.dualRelative);
    end
  end
end

% The compiled path and the backslash path reach the same equilibrium of
% a chain with strong contact.  Without the compiled quenmir_kkt on the
% path, its stand-in in standin/ (same signature, dense eig) takes its
% place for this check only.
function check_linear_solvers()
  standin = fullfile(fileparts(mfilename('fullpath')), 'standin');
  if (exist('quenmir_kkt') ~= 3)
    addpath(standin);
    cleanup = onCleanup(@() rmpath(standin));
  end
  rest = suite_chain('contact', 10, 2);
  target = suite_target(rest, 0.1, 2);
  [a, ia] = solve_elastic_newton(rest, target, struct('verbose', 0, 'linearSolver', 'backslash'));
  [b, ib] = solve_elastic_newton(rest, target, struct('verbose', 0, 'linearSolver', 'compiled'));
  expect(ia.converged && ib.converged, 'backslash %s, compiled %s', ia.message, ib.message);
  moved = a.bodyPose(1:3, :) - b.bodyPose(1:3, :);
  expect(max(abs(moved(:))) < 1e-8, 'the two linear solves reach poses %.1e apart', max(abs(moved(:))));
end

% Where the compiled solve cannot count the inertia (its band LU fallback
% solved), a step is taken on its own curvature: a move that raises the
% energy still converges.  The stand-in plays the fallback.
function check_unknown_inertia()
  standin = fullfile(fileparts(mfilename('fullpath')), 'standin');
  addpath(standin);
  setenv('QUENMIR_KKT_STANDIN_FALLBACK', '1');
  cleanup = onCleanup(@() restore_compiled(standin));
  coil = suite_chain('coil', 12, 2);
  [~, info] = solve_elastic_newton(coil, suite_target(coil, 0.05, 2), struct('verbose', 0, 'linearSolver', 'compiled'));
  expect(info.converged, 'with the inertia unknown: %s', info.message);
end

function restore_compiled(standin)
  setenv('QUENMIR_KKT_STANDIN_FALLBACK', '');
  rmpath(standin);
end

function expect(condition, varargin)
  if (~condition)
    error('test_solver_statuses: %s', sprintf(varargin{:}));
  end
end
