% Checks the solvers' contract apart from convergence: every bad input is
% refused by name with an identifier (the compiled solver's options in
% full by test_solver_host, from bad_options.txt), every status comes with
% its warning, a rest angle beyond the range of the bend angles is warned
% of and named where a solve stalls at it, and the four solvers share one
% output convention.  Run by CTest through octave-cli with the module
% folder, toolbox/ and this folder on the path.
function test_solver_statuses()
  check_bad_inputs();
  check_statuses();
  check_convention();
  check_kinks();
  check_budget_after_saddle();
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
    @() newton(good, target, struct('linearSolver', 'backslash')), 'chain:badOption', 'unknown option ''linearSolver'''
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
    % one name for the step budget in every solver; the old one points to it
    @() solve_pose_recovery(good, struct('maxIterations', 3)), 'chain:badOption', 'solve_pose_recovery: opts.maxIterations is now opts.maxSteps'
    @() solve_elastic_sqp(good, target, struct('maxIterations', 3)), 'chain:badOption', 'solve_elastic_sqp: opts.maxIterations is now opts.maxSteps'
    @() newton(good, target, struct('maxIterations', 3)), 'chain:badOption', 'solve_elastic_newton: opts.maxIterations is now opts.maxSteps'
    @() solve_elastic_equilibrium(good, target, struct('maxIterations', 3)), 'chain:badOption', 'solve_elastic_equilibrium: opts.maxIterations is now opts.maxSteps'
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
    'stepLimit',   @() solve_pose_recovery(apply_chain_step(coil, chain_disturbance(coil.bodyCount, 0.05, 0.3)), setfield(quiet, 'maxSteps', 1))
    'stepLimit',   @() solve_elastic_sqp(coil, suite_target(coil, 0.05, 2), struct('maxSteps', 1))
    'nonFinite',   @() solve_elastic_newton(coil, suite_target(coil, 0.05, 2), setfield(quiet, 'kappa', 1e308))
    'interrupted', @() solve_elastic_newton(coil, suite_target(coil, 0.1, 2), setfield(quiet, 'callback', @(r) true))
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
% second solve short, the answer is reported converged only when it
% verifies, and otherwise, when it verifies, as the saddle point itself
% (status 'saddle', warning chain:saddle), not the pose the escape moved to.
function check_budget_after_saddle()
  rest = suite_chain('coil', 10, 1);
  target = suite_target(rest, 0.1, 1);
  quiet = struct('verbose', 0);
  [~, info] = solve_elastic_newton(rest, target, quiet);
  expect(numel(info.steps) >= 2 && info.fractions(1) == 1 && info.converged, ...
         'the fixture no longer ends its first stage at a saddle point: steps %s, fractions %s', ...
         mat2str(info.steps), mat2str(info.fractions));
  warning('off', 'chain:stepLimit');
  saddles = 0;
  for budget = info.steps(1) + (1:info.steps(2))
    lastwarn('');
    [settled, cut] = solve_elastic_newton(rest, target, setfield(quiet, 'maxSteps', budget));
    [~, id] = lastwarn();
    v = verify_equilibrium(settled, target, 1);
    verified = v.hard <= 1e-12 && v.tip <= 1e-12 && v.dualRelative <= 1e-8;
    expect(~cut.converged || verified, 'budget %d: converged, but verified |c_hard| %.1e, tip %.1e, dual %.1e (%s)', ...
           budget, v.hard, v.tip, v.dualRelative, cut.message);
    if (strcmp(cut.status, 'saddle'))
      saddles = saddles + 1;
      expect(verified && strcmp(id, 'chain:saddle') && cut.unstableDirections >= 1 && cut.inertia(2) > 3 * 10 + 6, ...
             'budget %d: a saddle end that is no verified saddle point (warning %s, inertia %s)', budget, id, ...
             mat2str(cut.inertia));
    else
      expect(cut.converged == verified, 'budget %d: %s, verified |c_hard| %.1e, dual %.1e (%s)', budget, ...
             cut.status, v.hard, v.dualRelative, cut.message);
    end
  end
  expect(saddles >= 1, 'no step budget ended at the saddle point');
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

function expect(condition, varargin)
  if (~condition)
    error('test_solver_statuses: %s', sprintf(varargin{:}));
  end
end
