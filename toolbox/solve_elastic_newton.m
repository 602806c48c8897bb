% SOLVE_ELASTIC_NEWTON  Resting shape of an elastic chain by Newton's method on its KKT conditions.
%
%   [chain, info] = solve_elastic_newton(chain, target)
%   [chain, info] = solve_elastic_newton(chain, target, opts)
%
% The solver to use for the elastic chain at any size: exact second
% derivatives, a banded KKT solve per step, and a globalisation that
% starts from any chain, feasible or not.  Hard constraints c_h = 0: the
% joint gaps, the clamp and the anchor (cols.hard of chain_columns).
% Energy
%
%   E = kappa/2 |c_bend|^2 + contact energy   (c_bend: bend residuals, rad),
%
% whose gradient is grad = kappa G_bend c_bend + g.  The answer is a local
% minimum of E under the hard constraints with the anchor at target (3 x 1,
% length units): a KKT point of the Lagrangian E + y' c_h,
% grad + G_h y = 0, c_h = 0, at which the Newton matrix has the inertia of
% a minimum.
%
% The method, piece by piece (toolbox/private):
%   newton_stage       Newton's method on one anchor target, step by step
%                      through globalised_step;
%   corrected_step     the Newton step with inertia correction: W + tau M,
%                      M the joints' metric J + 1e-4 D by default
%                      (opts.regularise, regularisation_weights), tau raised
%                      until the matrix is that of a minimum or the step has
%                      positive curvature, then brought within a factor 1.2
%                      of the smallest such tau (opts.linearSolver:
%                      'compiled', quenmir_kkt with its inertia; 'backslash',
%                      Octave's banded LU with a curvature test);
%   kkt_assemble       the KKT matrix's values in the order of
%                      newton_kkt_layout, which owns its layout;
%   trust_region_step  (opts.globalisation 'trust-region', the default) tau
%                      as the inverse radius of a trust region on the l1
%                      merit, raised after a step the model predicted
%                      badly and lowered (to 0 near the answer) after good
%                      ones; a poorly predicted step is tried again with
%                      the second-order correction of the hard constraints
%                      and the correction along the residuals' curvature;
%   merit_line_search  ('line-search') Armijo backtracking on the l1 merit
%                      E + sum_k nu_k |c_h,k| with a second-order correction;
%                      both bound the step so that no body turns by more
%                      than opts.maxTurn, and close the joints after it
%                      (chain_move);
%   penalty_weights    the merit's weights nu_k: far from the hard
%                      constraints one for all, twice the largest force;
%                      near them one each, twice its own force;
%   continuation       (below) the anchor target moves from where it is
%                      towards target in increments the solver chooses: the
%                      first is the whole move divided by opts.stages (1:
%                      straight to the target), an increment whose solve
%                      fails (opts.stageSteps, or no progress in 20 steps)
%                      is cut back to a quarter from the last solved pose;
%                      once a cut-back increment is solved, the next one is
%                      the whole rest of the move again (what stopped the
%                      first attempt, a straight start that cannot buckle
%                      in one step, often lies behind it); otherwise one
%                      that takes at most 8 steps is doubled next time.
%                      Intermediate poses are solved only to
%                      opts.stageTolerance: a minimiser need not follow the
%                      equilibrium path, which for a long soft chain folds.
%                      When the chain as given is not at rest under its
%                      contact energy (no chain_prestress) but is without
%                      it, the contact strength grows with the move;
%   follow_path        (opts.mode 'path') the quasi-static path in place of
%                      the continuation above: the minimum connected to the
%                      start followed as the tip moves, by a predictor along
%                      the path's tangent and a Newton corrector per
%                      increment; an increment whose corrector misses the
%                      prediction or ends off a minimum (inertia) is halved,
%                      and where the increments fall below 1/64 of the
%                      first, the followed minimum has ended at a fold: the
%                      chain snaps through to another minimum, reported in
%                      info.snaps, and the path goes on from there;
%   elastic_evaluate, elastic_kkt
%                      the energy, gradient and KKT residual, shared by
%                      every elastic solver;
%   final_inertia, escape_saddle
%                      at a converged end the Newton matrix's inertia says
%                      whether it is a strict local minimum; a saddle point
%                      is left along all its directions of negative
%                      curvature together (block inverse iteration, the
%                      move searched over them and their combination) and
%                      the final target solved again (up to three times);
%                      a saddle point that cannot be left, or whose solve
%                      from the escape fails, is the answer, with status
%                      'saddle' (not converged);
%   solver_status      the status, its message and warning;
%   bend_kinks         a stage that fails beside a bend angle at 0 or pi
%                      whose rest angle lies beyond that end (a kink of
%                      the energy, no smooth minimum) has it named in the
%                      message of a stalled or stepLimit end.
%
% Termination is relative, in the chain's own units (elastic_units): the
% hard residuals over the rod length (the clamp's direction products as
% they are), the dual residual in energy units over the largest force in
% play, measured with the pose's least-squares multipliers.  The tolerance
% is raised to the rounding floor of the forces when it lies below it (up
% to 1e-6; info.tolerance); that floor is an estimate from above, so a pose
% within it is taken once a step no longer cuts its residual tenfold.
% converged is true only when the final target is reached, both hold and
% the Newton matrix does not show a saddle point (where the compiled solve
% counts its inertia).  Before any step, a target beyond the fully
% stretched chain ends as 'unreachable', and N = 1 or 2, whose hard
% constraints fix every coordinate, as 'noFreedom' unless the chain
% already meets them at the target.
%
% Output info: status ('converged', 'saddle', 'stalled', 'stepLimit',
% 'unreachable', 'noFreedom', 'nonFinite'; see solver_status, every other
% end than 'converged' raises the warning chain:<status>; 'saddle': a KKT
% point at the final target with directions of negative curvature that
% the escapes could not leave, their count in the message), message, converged,
% iterations (Newton steps in all), inertia (of the unregularised Newton
% matrix at a converged end, compiled solve only, else NaN NaN NaN:
% [6N, 3N+6, 0] at a strict local minimum; the message says which it is),
% tolerance (the relative tolerance
% met: opts.tolerance, or the rounding floor of the final pose's forces
% when that is larger), multipliers (y at the end, in the order of
% cols.hard), seconds (quenmir, hessian, step, linear, total), the
% per-stage record steps, reasons ('converged', 'step limit', 'no
% progress' (for 20 steps the KKT residual has not halved, and no 20
% steps together lowered the merit by 1e-6 of it), 'no acceptable step',
% 'inertia', 'non-finite'), fractions (of
% the move reached after each stage; a stage that was cut back leaves the
% fraction where it was), and the iteration
% log, one entry per evaluated pose (the start of every stage included):
% stage, energy, merit, hardNorm (|c_h|_inf), dualNorm (|grad + G_h y|_inf),
% kkt (relative, the larger of the two relative residuals), stepLength,
% tau, correction (1 after a second-order correction of the hard
% constraints, 2 after a correction along the residuals' curvature, 3
% after a well predicted step was extended along itself; see
% trust_region_step); meritChange, one
% entry per accepted step.
%
% Options (opts fields; an unknown name or a bad value is refused):
%   kappa           (1) stiffness of the bend springs, energy per rad^2, > 0
%   tolerance       (1e-10) relative KKT tolerance at the final target
%   stageTolerance  (1e-6) relative KKT tolerance of intermediate poses
%   stages          (1) the first increment is 1/stages of the move
%   maxSteps        (1000) Newton steps in all
%   stageSteps      (200) Newton steps per increment before it is cut back
%   maxTurn         (1) largest rotation of a body in one step, rad
%   linearSolver    ('compiled' when quenmir_kkt is there, else 'backslash')
%   hessian         ('module': quenmir_hessian; 'differences': central
%                   differences, small N only; backslash only)
%   ordering        ('banded', 'interleaved', 'natural'; backslash only)
%   tauFloor        (1e-8) first correction, times the stiffness scale
%                   kappa + 2 contactStrength / contactWidth^2
%   delta           (1e-12, times 1/scale) keeps the multipliers' diagonal
%                   present; its shift delta y on the right-hand side makes
%                   it vanish as y converges
%   secondOrder     (true) the corrections of a poorly predicted step
%                   (trust_region_step; the second-order correction in the
%                   line search)
%   closeJoints     (true) close the joints exactly after every step
%   regularise      ('joints': tau (J + 1e-4 D), J the joints' relative
%                   rotations, sum_i |w_{i+1} - w_i|^2; 'rotations': tau D;
%                   'all': tau I, backslash only; 'bending': tau (G_bend
%                   G_bend' + 1e-2 D), the springs' own metric; see
%                   regularisation_weights)
%   multipliers     ([]: least-squares multipliers at the start; initial y,
%                   e.g. from chain_prestress)
%   verbose         (1: a line per stage on solves longer than 2 s, and the
%                   end; 2: also a line per Newton step; 0 or false: quiet)
%   mode            ('direct': a resting shape at the target, found by
%                   going straight for it (the continuation above only
%                   helps where that stalls); 'path': the shape a slow move
%                   of the tip leads to, the quasi-static path followed
%                   from the start with its snap-throughs (compiled solve
%                   only).  A soft chain has many resting shapes for one
%                   tip position, and the two modes can end at different
%                   ones: 'direct' often finds a lower energy, 'path' the
%                   shape the history of the move selects, which is the one
%                   to pick when the chain is really moved slowly, or when
%                   the snap-throughs on the way matter)
%
% With opts.mode 'path' (and in 'direct', for every solved stage), info.path
% records the minima on the way: fraction (1 x K, of the move), force (3 x
% K, the force of the anchor on the tip, -y of the anchor's rows: the tip's
% reaction) and energy (1 x K).  info.snaps (a struct array, empty in
% 'direct') lists the snap-throughs: fraction (the middle of the last
% increment before the jump; the fold lies within 1/2048 of the move of it
% with the default increments), energyJump (the energy after the jump less
% the energy before, < 0) and body (1-based, the body whose origin moved
% most).
function [chain, info] = solve_elastic_newton(varargin)
  caller = 'solve_elastic_newton';
  [chain, target, opts] = check_solver_arguments(caller, 'solve_elastic_newton(chain, target, opts)', varargin{:});
  backend = 'backslash';
  if (exist('quenmir_kkt') == 3)
    backend = 'compiled';
  end
  o = read_options(caller, opts, {
    'kappa',          1,           'positive'
    'tolerance',      1e-10,       'positive'
    'stageTolerance', 1e-6,        'positive'
    'stages',         1,           'count'
    'maxSteps',       1000,        'whole'
    'stageSteps',     200,         'count'
    'maxTurn',        1,           'positive'
    'globalisation',  'trust-region', {'trust-region', 'line-search'}
    'linearSolver',   backend,     {'compiled', 'backslash'}
    'hessian',        'module',    {'module', 'differences'}
    'ordering',       'banded',    {'banded', 'interleaved', 'natural'}
    'tauFloor',       1e-8,        'positive'
    'delta',          1e-12,       'nonnegative'
    'secondOrder',    true,        'logical'
    'closeJoints',    true,        'logical'
    'regularise',     'joints',    {'joints', 'rotations', 'all', 'bending'}
    'multipliers',    [],          'vector'
    'verbose',        1,           'verbosity'
    'mode',           'direct',    {'direct', 'path'}});
  if (strcmp(o.linearSolver, 'compiled') && exist('quenmir_kkt') ~= 3 && exist('quenmir_kkt') ~= 2)
    error('chain:badOption', '%s: opts.linearSolver is ''compiled'', but quenmir_kkt is not on the path', caller);
  end
  if (strcmp(o.mode, 'path') && strcmp(o.linearSolver, 'backslash'))
    error('chain:badOption', '%s: opts.mode ''path'' needs opts.linearSolver ''compiled'' (it follows the inertia of quenmir_kkt)', ...
          caller);
  end
  if (strcmp(o.linearSolver, 'compiled') && strcmp(o.regularise, 'all'))
    error('chain:badOption', '%s: opts.regularise ''all'' needs opts.linearSolver ''backslash'' (quenmir_kkt regularises rotations only)', ...
          caller);
  end
  N = chain.bodyCount;
  cols = chain_columns(N);
  if (~isempty(o.multipliers) && numel(o.multipliers) ~= numel(cols.hard))
    error('chain:badOption', '%s: opts.multipliers must hold %d values (one per hard constraint), got %d', ...
          caller, numel(cols.hard), numel(o.multipliers));
  end

  total = tic();
  run = setup(chain, o, cols);
  target = target(:);
  start = chain.anchorTarget(:);
  info = struct('status', '', 'message', '', 'converged', false, 'iterations', 0, 'tolerance', run.tolerance, ...
                'multipliers', [], 'seconds', [], 'steps', zeros(1, 0), 'reasons', {cell(1, 0)}, ...
                'fractions', zeros(1, 0), 'stage', [], 'energy', [], 'merit', [], 'hardNorm', [], ...
                'dualNorm', [], 'kkt', [], 'stepLength', [], 'tau', [], 'correction', [], 'meritChange', [], ...
                'inertia', NaN(1, 3), 'path', struct('fraction', zeros(1, 0), 'force', zeros(3, 0), ...
                'energy', zeros(1, 0)), 'snaps', struct('fraction', {}, 'energyJump', {}, 'body', {}));
  state = elastic_evaluate(chain, cols, o.kappa);
  y = o.multipliers(:);
  if (isempty(y))
    y = least_squares_multipliers(state);
  end

  % Ends decided before any step.
  if (~all(isfinite([state.E; state.grad; state.ch])))
    [chain, info] = finish(chain, info, run, y, total, 'nonFinite', ...
                           'the energy or its gradient at the start is not finite (kappa too large for the chain?)');
    return;
  end
  reach = chain_reach(chain);
  distance = norm(target);   % the clamp holds the last body's origin at the world origin
  if (distance > reach * (1 + 1e-12))
    [chain, info] = finish(chain, info, run, y, total, 'unreachable', sprintf( ...
        'the target is %.6g from the clamp (the world origin), the fully stretched chain reaches %.6g', distance, reach));
    return;
  end
  if (6 * N <= numel(cols.hard))
    [chain, info] = fixed_pose(chain, info, run, target, total);
    return;
  end

  % The continuation: fraction s of the loads reached, increment ds.  The
  % loads are the tip's move and, when the chain as given is not at rest
  % under its own contact energy but is without it, the contact strength.
  strength = chain.contactStrength;
  scaleContact = false;
  if (elastic_kkt(state, y, run.units).kkt > o.stageTolerance && strength > 0)
    unloaded = chain;
    unloaded.contactStrength = 0;
    bare = elastic_evaluate(unloaded, cols, o.kappa);
    scaleContact = elastic_kkt(bare, least_squares_multipliers(bare), run.units).kkt <= o.stageTolerance;
  end
  s = 0;
  ds = 1 / o.stages;
  cutBack = false;   % the increment was cut back since the last solved stage
  stage = 0;
  escapes = 0;
  saddle = [];   % the saddle point an escape left, until the solve from there converges
  kink = '';   % the last failed stage's note of bend angles at a kink (bend_kinks)
  chain_say(run.verbose >= 2, '  stage step  energy              merit               |c_hard|   |dual|     KKT (rel)  alpha     tau\n');
  if (strcmp(o.mode, 'path'))
    % The quasi-static path to fraction 1 (follow_path); the loop below
    % then checks the end as in the direct mode.
    run.path.move = target - start;
    loads = @(c, f) loads_at(c, f, start, target, strength, scaleContact);
    [chain, y, info, run, stage, ending] = follow_path(chain, y, loads, stage, info, run);
    if (~isempty(ending.status))
      [chain, info] = finish(chain, info, run, y, total, ending.status, ending.detail);
      return;
    end
    s = 1;
  end
  while (true)
    sTry = min(1, s + ds);
    final = (sTry == 1);
    trial = chain;
    trial.anchorTarget = start + sTry * (target - start);
    if (scaleContact)
      trial.contactStrength = sTry * strength;
    end
    if (final)
      trial.anchorTarget = target;
      trial.contactStrength = strength;
      tolerance = run.tolerance;
    else
      tolerance = max(run.tolerance, o.stageTolerance);
    end
    stage = stage + 1;
    budget = min(o.stageSteps, o.maxSteps - info.iterations);
    [trial, yTrial, info, run, result] = newton_stage(trial, y, tolerance, budget, stage, info, run);
    info.steps(end+1) = result.steps;
    info.reasons{end+1} = result.reason;
    if (strcmp(result.reason, 'converged'))
      chain = trial;
      y = yTrial;
      s = sTry;
      info = path_record(info, run, chain, s);
    end
    if (~isempty(result.kink))
      kink = result.kink;
    end
    info.fractions(end+1) = s;
    progress(run, stage, s, info, total);
    if (~isempty(saddle) && ~strcmp(result.reason, 'converged'))
      % The solve from the pose that left a saddle point of the final
      % target did not converge: the saddle point, a verified KKT point
      % but not a minimum, is the answer.
      chain = saddle.chain;
      y = saddle.y;
      info.inertia = saddle.inertia;
      [chain, info] = finish(chain, info, run, y, total, 'saddle', sprintf( ...
          'relative KKT residual %.1e after %d Newton steps in %d stages%s; the solve from a move along its negative curvature did not converge (%s)', ...
          saddle.kkt, info.iterations, stage, saddle.minimum, result.reason));
      return;
    end
    if (strcmp(result.reason, 'non-finite'))
      [chain, info] = finish(chain, info, run, y, total, 'nonFinite', result.detail);
      return;
    end
    if (s == 1)
      saddle = [];
      [info.inertia, minimum] = final_inertia(chain, cols, o.kappa, o.linearSolver, run.delta);
      % A saddle point is left along all its directions of negative
      % curvature together, and the final target solved again from there
      % (up to three times); one that cannot be left is the answer, named
      % as the saddle point it is.
      unstable = info.inertia(2) - numel(cols.hard);
      if (unstable > 0 && escapes < 3 && info.iterations < o.maxSteps)
        escapes = escapes + 1;
        kept = struct('chain', chain, 'y', y, 'inertia', info.inertia, 'minimum', minimum, 'kkt', info.kkt(end));
        [chain, moved] = escape_saddle(chain, run, unstable);
        if (moved)
          saddle = kept;
          y = least_squares_multipliers(elastic_evaluate(chain, cols, o.kappa));
          continue;
        end
      end
      status = 'converged';
      if (unstable > 0)
        status = 'saddle';
      end
      [chain, info] = finish(chain, info, run, y, total, status, sprintf( ...
          'relative KKT residual %.1e after %d Newton steps in %d stages%s', info.kkt(end), info.iterations, ...
          stage, minimum));
      return;
    end
    if (info.iterations >= o.maxSteps)
      [chain, info] = finish(chain, info, run, y, total, 'stepLimit', sprintf( ...
          '%d Newton steps (opts.maxSteps) reached %.3g of the move; relative KKT residual %.1e%s', ...
          o.maxSteps, s, info.kkt(end), kink_clause(kink)));
      return;
    end
    if (strcmp(result.reason, 'converged'))
      % A minimiser need not follow the path: past the pose that stopped
      % it, the rest of the move is tried in one (the suite's straight
      % chain of 40 bodies pushed to buckle: 50 Newton steps, against 109
      % in eight stages when the increments grew from the cut-back one).
      if (cutBack)
        ds = 1 - s;
        cutBack = false;
      elseif (result.steps <= 8)
        ds = 2 * ds;
      elseif (result.steps > 20)
        ds = ds / 2;
      end
    else
      cutBack = true;
      ds = ds / 4;
      if (ds < 1e-6)
        [chain, info] = finish(chain, info, run, y, total, 'stalled', sprintf( ...
            'increments of the move cut back below 1e-6 at %.3g of the move (last stage: %s, %s)%s', s, ...
            result.reason, result.detail, kink_clause(kink)));
        return;
      end
    end
  end
end

% The chain with the loads at fraction f of the move: the anchor target
% and, when the contact strength grows with the move, that strength.
function chain = loads_at(chain, f, start, target, strength, scaleContact)
  chain.anchorTarget = start + f * (target - start);
  if (scaleContact)
    chain.contactStrength = f * strength;
  end
  if (f == 1)
    chain.anchorTarget = target;
    chain.contactStrength = strength;
  end
end

% The note of bend_kinks as the end of a message.
function clause = kink_clause(kink)
  clause = '';
  if (~isempty(kink))
    clause = ['; in a stage that did not converge ', kink];
  end
end

% Everything a stage needs that is fixed for the whole solve.
function run = setup(chain, o, cols)
  N = chain.bodyCount;
  run.o = o;
  run.cols = cols;
  run.verbose = double(o.verbose);
  run.units = elastic_units(chain, cols, o.kappa);
  run.scale = o.kappa + 2 * chain.contactStrength / chain.contactWidth ^ 2;
  run.tauFloor = o.tauFloor * run.scale;
  run.delta = o.delta / run.scale;
  run.tauLast = 0;
  run.tauTrust = 0;
  run.yNew = [];
  run.failure = '';
  run.nu = zeros(numel(cols.hard), 1);
  run.nuEach = false;
  run.layout = [];
  run.regularised = repmat([0; 0; 0; 1; 1; 1], N, 1);
  if (strcmp(o.regularise, 'all'))
    run.regularised = ones(6 * N, 1);
  end
  run.metric = o.regularise;
  % The rounding floor of the relative residuals: coordinates as large as
  % the chain is wide carry eps times their size, and a sum along the chain
  % gathers sqrt(N) of them.
  extent = max([1; abs(chain.bodyPose(:) / run.units.length); abs(chain.anchorTarget(:)) / run.units.length]);
  run.floor = 10 * eps * max(sqrt(N), extent);
  run.tolerance = max(o.tolerance, run.floor);
  run.search = struct('cols', cols, 'kappa', o.kappa, 'closeJoints', logical(o.closeJoints), ...
                      'secondOrder', logical(o.secondOrder), 'maxTurn', o.maxTurn, ...
                      'regularised', run.regularised, 'metric', run.metric, 'extent', extent * run.units.length);
  run.seconds = struct('quenmir', 0, 'hessian', 0, 'step', 0, 'linear', 0, 'total', 0);
  run.reached = run.tolerance;
end

% The furthest the tip can be from the clamped body's origin (where the
% clamp holds it, the world origin): every rod and offset on the way laid
% out straight.
function reach = chain_reach(chain)
  N = chain.bodyCount;
  lengths = @(v) sqrt(sum(v .^ 2, 1));
  reach = lengths(chain.contactSiteB(:, 1) - chain.bodyPose(1:3, 1));
  if (N > 1)
    reach = reach + sum(lengths(chain.distalOffset(:, 1:N-1))) + sum(lengths(chain.proximalOffset(:, 2:N)));
  end
end

% N = 1 or 2: the hard constraints fix the pose; it is an answer only
% when the chain already meets them with the anchor at target.
function [chain, info] = fixed_pose(chain, info, run, target, total)
  chain.anchorTarget = target;
  state = elastic_evaluate(chain, run.cols, run.o.kappa);
  y = least_squares_multipliers(state);
  r = elastic_kkt(state, y, run.units);
  info = newton_log_pose(info, 1, state, 0, r, 0, 0, 0);
  if (r.kkt <= run.tolerance)
    [chain, info] = finish(chain, info, run, y, total, 'converged', 'the chain already meets the fixed pose');
  else
    [chain, info] = finish(chain, info, run, y, total, 'noFreedom', sprintf( ...
        '%d bodies have %d coordinates and %d hard constraints, so the tip cannot be moved (relative KKT residual %.1e)', ...
        chain.bodyCount, 6 * chain.bodyCount, numel(run.cols.hard), r.kkt));
  end
end

function [chain, info] = finish(chain, info, run, y, total, status, detail)
  run.seconds.total = toc(total);
  info.seconds = run.seconds;
  info.multipliers = y;
  info.tolerance = run.reached;
  info = solver_status(info, 'solve_elastic_newton', status, detail);
  chain_say(run.verbose >= 1 && (info.seconds.total > 2 || ~info.converged), '  %s\n', info.message);
end

% A compact line per stage once the solve has run for 2 s (verbose 1).
function progress(run, stage, s, info, total)
  elapsed = toc(total);
  if (run.verbose < 1 || elapsed < 2)
    return;
  end
  % The rest of the move at the pace so far, but never more than the
  % steps left allow at the mean time per step: after a cut-back s is
  % small, and the next stage tries the whole rest of the move at once.
  seconds = 0;
  if (s < 1)
    seconds = (run.o.maxSteps - info.iterations) * elapsed / max(info.iterations, 1);
  end
  if (s > 0)
    seconds = min(seconds, elapsed * (1 - s) / s);
  end
  left = sprintf('%.0f s', seconds);
  fprintf('  stage %d (%s): %5.1f%% of the move, %d Newton steps, %.1f s, about %s left\n', stage, ...
          info.reasons{end}, 100 * s, info.iterations, elapsed, left);
end
