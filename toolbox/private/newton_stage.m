function [chain, y, info, run, result] = newton_stage(chain, y, tolerance, budget, stage, info, run)
  % [CHAIN, Y, INFO, RUN, RESULT] = NEWTON_STAGE(CHAIN, Y, TOLERANCE, BUDGET,
  % STAGE, INFO, RUN): Newton's method on the elastic problem of CHAIN as it
  % stands (its anchor target is the stage's), from multipliers Y: at most
  % BUDGET steps of globalised_step, until the relative KKT residual
  % (elastic_kkt with the pose's least-squares multipliers) is at most
  % TOLERANCE or its rounding floor (up to 1e-6).  RESULT: steps, reason
  % ('converged', 'step limit', 'no progress', 'no acceptable step',
  % 'inertia', 'non-finite'), detail, kink (bend_kinks' note on the pose
  % where a stage other than a converged or non-finite one ended, else '').
  % INFO gains the iteration log (see
  % solve_elastic_newton), RUN (solve_elastic_newton's setup) the state
  % that carries from step to step: tau, nu, the KKT layout, timings.
  o = run.o;
  cols = run.cols;
  N = chain.bodyCount;
  t = tic();
  state = elastic_evaluate(chain, cols, o.kappa);
  run.seconds.quenmir = run.seconds.quenmir + toc(t);
  result = struct('steps', 0, 'reason', '', 'detail', '', 'kink', '');
  run.tauTrust = 0;
  run.nu = zeros(numel(cols.hard), 1);
  run.nuEach = false;
  alpha = 0;
  tau = 0;
  corrected = 0;
  best = Inf;
  bestStep = 0;
  changes = zeros(1, 0);   % the merit's change at every accepted step
  lastKkt = NaN;   % the relative KKT residual of the pose before
  atFloor = [];    % a pose within the rounding floor that a step tries to better
  while (true)
    % Measured with the least-squares multipliers of the pose, the best
    % the pose admits (Newton's own y lags by a step).
    r = elastic_kkt(state, least_squares_multipliers(state), run.units);
    info = newton_log_pose(info, stage, state, run.nu, r, alpha, tau, corrected);
    say_pose(run.verbose, stage, result.steps, state, run.nu, r, alpha, tau, corrected);
    if (~isfinite(r.kkt) || ~isfinite(state.E))
      result.reason = 'non-finite';
      result.detail = sprintf('the energy or the KKT residual became %g at stage %d', r.kkt + state.E, stage);
      return;
    end
    % The rounding floor counts up to 1e-6; above it the problem is too
    % badly scaled to call any pose converged.  Between the tolerance and
    % the floor a pose is converged only once the residual stops falling
    % fast: the floor is an estimate from above (every angle's rounding
    % counted in full), and a step that still cuts the residual tenfold
    % shows that the floor lies lower.  Should that step end above the
    % floor, the pose before it is the answer.
    reachable = max(tolerance, min(r.floor, 1e-6));
    if (~isempty(atFloor) && r.kkt > atFloor.kkt)
      [chain, y, result, run] = back_to_floor(atFloor, result, run);
      return;
    end
    falling = lastKkt > 10 * r.kkt && result.steps < budget;
    if (r.kkt <= tolerance || (r.kkt <= reachable && ~falling))
      result.reason = 'converged';
      run.reached = reachable;
      return;
    end
    if (r.kkt <= reachable)
      atFloor = struct('chain', chain, 'y', y, 'kkt', r.kkt, 'reachable', reachable);
    end
    lastKkt = r.kkt;
    % Progress: the KKT residual halves, or the last 20 steps together
    % lowered the merit by more than 1e-6 of it (far from a minimum the
    % relative dual residual stays near 1 while the energy falls).  The
    % steps are summed because a relaxation crawls: the strong-contact coil
    % of 1000 bodies with its tip held lowered its energy by under 1e-6 of
    % it per step for its last 30 steps, and reached its minimum in 145;
    % asked of every step alone, the stage was cut back at step 112, when
    % its last direction of negative curvature was just gone.
    merit = merit_value(state, run.nu);
    if (r.kkt < best / 2 || sum(changes(max(1, end - 19):end)) < -1e-6 * abs(merit))
      best = min(best, r.kkt);
      bestStep = result.steps;
    elseif (result.steps - bestStep >= 20)
      result.reason = 'no progress';
      result.detail = sprintf('neither the KKT residual nor the merit fell for 20 steps (KKT %.1e)', r.kkt);
      break;
    end
    if (result.steps >= budget)
      result.reason = 'step limit';
      result.detail = sprintf('relative KKT residual %.1e after %d steps', r.kkt, result.steps);
      break;
    end

    lambda = lagrangian_multipliers(state, y, cols, o.kappa);
    problem = struct('chain', chain, 'state', state, 'y', y, 'lambda', lambda, 'kappa', o.kappa, ...
                     'delta', run.delta, 'regularised', run.regularised, 'metric', run.metric, ...
                     'bend', cols.bend, 'tauFloor', run.tauFloor, ...
                     'tauStart', 0, 'tauLast', run.tauLast, 'scale', run.scale, 'backend', o.linearSolver, ...
                     'ordering', o.ordering, 'H', [], 'kkt', r.kkt, 'primal', r.primal);
    if (strcmp(o.linearSolver, 'backslash'))
      t = tic();
      problem.H = chain_lagrangian_hessian(chain, lambda, 1, o.hessian);
      run.seconds.hessian = run.seconds.hessian + toc(t);
    end
    [trial, trialState, alpha, tau, corrected, change, failure, run] = globalised_step(problem, run);
    if (~isempty(failure) && ~isempty(atFloor))
      [chain, y, result, run] = back_to_floor(atFloor, result, run);
      return;
    end
    if (~isempty(failure))
      result.reason = failure;
      result.detail = sprintf('%s at a relative KKT residual of %.1e', run.failure, r.kkt);
      break;
    end
    y = y + alpha * (run.yNew - y);
    info.meritChange(end+1) = change;
    changes(end+1) = change;
    info.iterations = info.iterations + 1;
    chain = trial;
    state = trialState;
    result.steps = result.steps + 1;
  end
  % A stage that failed: bend angles at a kink of the energy, if any.
  result.kink = bend_kinks(chain, state, cols);
end

% The pose within the rounding floor that the last step did not better.
function [chain, y, result, run] = back_to_floor(atFloor, result, run)
  chain = atFloor.chain;
  y = atFloor.y;
  result.reason = 'converged';
  run.reached = atFloor.reachable;
end

function say_pose(verbose, stage, step, state, nu, r, alpha, tau, corrected)
  if (verbose < 2)
    return;
  end
  mark = '';
  if (corrected == 1)
    mark = ' (second-order correction)';
  elseif (corrected == 2)
    mark = ' (curvature correction)';
  elseif (corrected == 3)
    mark = ' (extended)';
  end
  fprintf('  %5d %4d  %.12e  %.12e  %.2e   %.2e   %.2e   %-8.3g  %.1e%s\n', stage, step, state.E, ...
          merit_value(state, nu), r.hard, r.dualNorm, r.kkt, alpha, tau, mark);
end
