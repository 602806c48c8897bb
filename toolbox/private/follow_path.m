function [chain, y, info, run, stage, ending] = follow_path(chain, y, loads, stage, info, run)
  % [CHAIN, Y, INFO, RUN, STAGE, ENDING] = FOLLOW_PATH(CHAIN, Y, LOADS, STAGE,
  % INFO, RUN): solve_elastic_newton's opts.mode 'path', the
  % quasi-static path: the minimum connected to the start, followed as the
  % loads grow from fraction 0 to 1 of the move (LOADS(chain, s): the chain
  % with the loads at fraction s).  Each increment is a predictor and a
  % corrector: the path's tangent at the last minimum (one KKT solve,
  % W dq + G_h dy = 0, G_h' dq = the anchor's move; the same factorisation
  % counts the inertia), the pose moved along it, then Newton's method
  % (newton_stage, at most 25 steps) from there.  The increment is tracked
  % when the corrector converges to a pose with the inertia of a minimum
  % whose distance from the predicted pose (largest move of a body origin)
  % is at most half the predictor's own move; otherwise it is halved from
  % the last minimum; no predictor moves a body by more than a quarter of a
  % rod.  A tracked increment solved in at most 4 steps with a
  % correction under a tenth of the prediction is doubled next time (up to
  % 4 times the first, 1/max(opts.stages, 16) of the move).  Near a fold
  % the tangent grows without bound and the corrector misses by more than
  % the prediction, so the increments shrink there; once one is below
  % 1/64 of the first, the followed minimum ends within it: the loads are
  % set just past it and solved from the last minimum with the full stage
  % budget (and a saddle point found there left as at the final target).
  % Solved back at the last fraction tracked, that pose comes back to the
  % last minimum when the followed minimum only turned sharply; when it
  % stays more than a hundredth of a rod away, the chain snapped:
  % INFO.snaps gains the fraction (the middle of the last increment), the
  % jump of the energy at the same loads and the body whose origin moved
  % most (1-based); the path goes on from the new
  % minimum.  Every minimum on the way is recorded in INFO.path (fraction,
  % the force of the anchor on the tip, -y of the anchor rows, and the
  % energy).  ENDING.status is '' once fraction 1 is reached (solved to the
  % final tolerance), else the status to end with and ENDING.detail.
  o = run.o;
  cols = run.cols;
  N = chain.bodyCount;
  ending = struct('status', '', 'detail', '');
  first = 1 / max(o.stages, 16);
  largest = min(4 * first, 1 / 8);
  smallest = first / 64;
  ds = first;
  s = 0;
  move = norm(loads(chain, 1).anchorTarget - chain.anchorTarget);
  intermediate = max(run.tolerance, o.stageTolerance);

  % The start, brought to rest under its own loads if it is not.
  here = loads(chain, 0);
  [here, yHere, info, run, result, stage] = corrector(here, y, intermediate, o.stageSteps, stage, info, run);
  if (~strcmp(result.reason, 'converged'))
    ending = failure(result, 0, 'the start could not be brought to rest');
    return;
  end
  [chain, y, info, run, tangent, minimum, stage] = settle(here, yHere, loads, 0, stage, info, run);
  if (~minimum)
    ending = struct('status', 'stalled', 'detail', ...
                    'the start is a saddle point that no move along its negative curvature leaves');
    return;
  end
  info = path_record(info, run, chain, 0);

  while (s < 1)
    if (info.iterations >= o.maxSteps)
      ending = struct('status', 'stepLimit', 'detail', sprintf( ...
          '%d Newton steps (opts.maxSteps) followed the path to %.4g of the move', o.maxSteps, s));
      return;
    end
    % No predictor moves a body by more than a quarter of a rod, so that no
    % increment steps over a fold onto a nearby minimum (never below twice
    % the fold's resolution, which the halving then reaches).
    speed = max(sqrt(sum(reshape(tangent, 6, []) (1:3, :) .^ 2, 1)));
    if (speed > 0)
      ds = max(min(ds, run.units.length / (4 * speed)), min(ds, 2 * smallest));
    end
    sTry = min(1, s + ds);
    tolerance = intermediate;
    if (sTry == 1)
      tolerance = run.tolerance;
    end
    predicted = chain_move(chain, (sTry - s) * tangent, logical(o.closeJoints));
    prediction = largest_move(predicted, chain);
    trial = loads(predicted, sTry);
    budget = min([25, o.stageSteps, o.maxSteps - info.iterations]);
    [trial, yTrial, info, run, result, stage] = corrector(trial, y, tolerance, budget, stage, info, run);
    if (strcmp(result.reason, 'non-finite'))
      ending = struct('status', 'nonFinite', 'detail', result.detail);
      return;
    end
    tracked = strcmp(result.reason, 'converged');
    if (tracked)
      [trialTangent, inertia] = path_tangent(trial, run);
      correction = largest_move(trial, predicted);
      tracked = isequal(inertia, [6 * N, numel(cols.hard), 0]) ...
                && correction <= max(prediction / 2, 1e-3 * (sTry - s) * move);
    end
    info.fractions(end) = s;
    if (tracked)
      chain = trial;
      y = yTrial;
      tangent = trialTangent;
      s = sTry;
      info.fractions(end) = s;
      info = path_record(info, run, chain, s);
      if (result.steps <= 4 && correction <= prediction / 10)
        ds = min(2 * ds, largest);
      end
      continue;
    end
    ds = ds / 2;
    if (ds >= smallest)
      continue;
    end
    % A fold: the followed minimum ends between s and sTry.
    past = loads(chain, sTry);
    tolerance = intermediate;
    if (sTry == 1)
      tolerance = run.tolerance;
    end
    budget = min(o.stageSteps, o.maxSteps - info.iterations);
    [past, yPast, info, run, result, stage] = corrector(past, y, tolerance, budget, stage, info, run);
    if (~strcmp(result.reason, 'converged'))
      ending = failure(result, s, sprintf('the solve past the end of the followed minimum at %.4g of the move failed', s));
      return;
    end
    [past, yPast, info, run, pastTangent, minimum, stage] = settle(past, yPast, loads, sTry, stage, info, run);
    if (~minimum)
      ending = struct('status', 'stalled', 'detail', sprintf( ...
          'past the end of the followed minimum at %.4g of the move the chain came to a saddle point it could not leave', s));
      return;
    end
    % A snap-through, or only a sharp turn of the followed minimum?  The
    % pose past the fold solved back at the last fraction tracked: on the
    % same minimum it comes back to the last pose, after a snap it stays on
    % the minimum it jumped to.  The jump is measured there, at the same
    % loads: its energy and the body that moved most.
    budget = min(o.stageSteps, o.maxSteps - info.iterations);
    [back, ~, info, run, result, stage] = corrector(loads(past, s), yPast, intermediate, budget, stage, info, run);
    info.fractions(end) = s;
    if (strcmp(result.reason, 'converged'))
      [apart, body] = largest_move(back, chain);
      snapped = apart > 1e-2 * run.units.length;
      energyJump = elastic_evaluate(back, cols, o.kappa).E - info.path.energy(end);
    else
      [apart, body] = largest_move(past, chain);
      snapped = true;
      energyJump = elastic_evaluate(past, cols, o.kappa).E - info.path.energy(end);
    end
    if (snapped)
      info.snaps(end+1) = struct('fraction', (s + sTry) / 2, 'energyJump', energyJump, 'body', body);
      chain_say(run.verbose >= 1, '  snap-through at %.4g of the move: energy %+.4g, body %d moved most (%.3g)\n', ...
                (s + sTry) / 2, energyJump, body, apart);
    end
    chain = past;
    y = yPast;
    tangent = pastTangent;
    s = sTry;
    info.fractions(end) = s;
    info = path_record(info, run, chain, s);
    ds = first;
  end
end

% Newton's method at the loads the chain carries.
function [chain, y, info, run, result, stage] = corrector(chain, y, tolerance, budget, stage, info, run)
  stage = stage + 1;
  [chain, y, info, run, result] = newton_stage(chain, y, tolerance, budget, stage, info, run);
  info.steps(end+1) = result.steps;
  info.reasons{end+1} = result.reason;
  info.fractions(end+1) = NaN;
end

% A converged pose checked by its inertia; a saddle point is left along
% its negative curvature and solved again (up to three times).  MINIMUM:
% the pose returned has the inertia of a minimum.
function [chain, y, info, run, tangent, minimum, stage] = settle(chain, y, loads, s, stage, info, run)
  N = chain.bodyCount;
  nY = numel(run.cols.hard);
  for attempt = 0:3
    [tangent, inertia] = path_tangent(chain, run);
    minimum = isequal(inertia, [6 * N, nY, 0]);
    if (minimum || attempt == 3 || inertia(2) <= nY)
      return;
    end
    [moved, left] = escape_saddle(chain, run, inertia(2) - nY);
    if (~left)
      return;
    end
    budget = min(run.o.stageSteps, run.o.maxSteps - info.iterations);
    [moved, yMoved, info, run, result, stage] = corrector(loads(moved, s), y, max(run.tolerance, run.o.stageTolerance), ...
                                                   budget, stage, info, run);
    info.fractions(end) = s;
    if (~strcmp(result.reason, 'converged'))
      return;
    end
    chain = moved;
    y = yMoved;
  end
end

% The path's tangent at a minimum, d(pose)/d(fraction), and the inertia of
% the unregularised Newton matrix there (one factorisation for both).
function [tangent, inertia] = path_tangent(chain, run)
  N = chain.bodyCount;
  kappa = run.o.kappa;
  state = elastic_evaluate(chain, run.cols, kappa);
  lambda = lagrangian_multipliers(state, least_squares_multipliers(state), run.cols, kappa);
  rhs = zeros(9 * N + 6, 1);
  rhs(end-2:end) = run.path.move;
  [tangent, ~, inertia] = regularised_kkt_solve(compiled_kkt_arguments(chain), lambda, kappa, run.metric, 0, ...
                                                run.delta, rhs);
  inertia = inertia(:).';
  if (~all(isfinite(tangent)))
    tangent = zeros(6 * N, 1);
  end
end

% The largest distance between the body origins of two poses, and the
% (1-based) body where it is.
function [distance, body] = largest_move(a, b)
  [distance, body] = max(sqrt(sum((a.bodyPose(1:3, :) - b.bodyPose(1:3, :)) .^ 2, 1)));
end

function ending = failure(result, s, what)
  status = 'stalled';
  if (strcmp(result.reason, 'non-finite'))
    status = 'nonFinite';
  elseif (strcmp(result.reason, 'step limit'))
    status = 'stepLimit';
  end
  ending = struct('status', status, 'detail', sprintf('%s (%s at %.4g of the move: %s)', what, result.reason, s, ...
                                                      result.detail));
end
