% SOLVE_ELASTIC_EQUILIBRIUM  The elastic chain by projected descent with a Gauss-Newton metric (first order).
%
%   [chain, info] = solve_elastic_equilibrium(chain, target)
%   [chain, info] = solve_elastic_equilibrium(chain, target, opts)
%
% A first-order method, kept as a cross-check and for teaching: it
% converges linearly and slows down as the chain grows; solve_elastic_newton
% solves the same problem with exact second derivatives and is the solver
% to use.
%
% Hard constraints: the joint gaps, the clamp and the anchor (their columns
% of G).  Energy: E = kappa/2 * sum of the squared bend residuals plus the
% contact energy, whose gradient is the module's third output, so
% grad E = kappa * G_bend * c_bend + g.
%
% The anchor target first moves to target in opts.stages equal
% parts, each followed by a projection onto the hard constraints.  Then
% every step solves, on the tangent space of the hard constraints
% (Gh' dq = 0), for the step that minimises the model
% grad' dq + dq' H dq / 2, with the Gauss-Newton metric of the springs
% H = kappa * G_bend * G_bend' + mu * I (opts.metric = "gauss-newton")
% or the plain metric H = I ("identity": projected steepest descent).  The
% KKT system [H Gh; Gh' 0] is sparse and goes to Octave's sparse solver.
% The trial point is projected back onto the hard constraints and accepted
% when its energy passes the Armijo test; otherwise the step is halved.  So
% the energy falls at every step while the hard residual stays at rounding
% level.
%
% Inputs
%   chain   a chain struct (see chain_build), the chain at rest.
%   target  3 x 1: where the anchored point (contactSiteB of body 0) must
%           go, in the length unit.
%   opts    struct, every field optional (an unknown name or a bad value is
%           refused): kappa (1, the springs' stiffness, energy unit per
%           radian^2, > 0), stages (4, a whole number >= 1), metric
%           ('gauss-newton' or 'identity'), mu (1e-8), maxSteps (100),
%           tolerance (1e-9, on the projected gradient relative to its first
%           value), kktTolerance (1e-8, the relative KKT residual, measured
%           as solve_elastic_newton measures it, at which the end counts as
%           converged), verbose (true).
% Outputs
%   chain    the chain at the end (anchorTarget = target).
%   info     status, message, converged (see solve_elastic_newton),
%            iterations (accepted steps), kkt (relative, at the end), and
%            the iteration log, one entry per accepted step (the first is
%            the start): energy (energy unit), hardNorm (|c| over the hard
%            columns), projectedGradient (the norm of grad E projected on
%            the tangent space, zero at an equilibrium), stepLength.
function [chain, info] = solve_elastic_equilibrium(varargin)
  caller = 'solve_elastic_equilibrium';
  [chain, target, opts] = check_solver_arguments(caller, 'solve_elastic_equilibrium(chain, target, opts)', varargin{:});
  o = read_options(caller, opts, {
    'kappa',        1,              'positive'
    'stages',       4,              'count'
    'metric',       'gauss-newton', {'gauss-newton', 'identity'}
    'mu',           1e-8,           'nonnegative'
    'maxSteps',     100,            'whole'
    'tolerance',    1e-9,           'positive'
    'kktTolerance', 1e-8,           'positive'
    'verbose',      true,           'verbosity'});
  kappa = o.kappa;
  stages = o.stages;
  metric = o.metric;
  mu = o.mu;
  maxSteps = o.maxSteps;
  tolerance = o.tolerance;
  verbose = o.verbose;

  N = chain.bodyCount;
  cols = chain_columns(N);
  start = chain.anchorTarget;
  for stage = 1:stages
    chain.anchorTarget = start + (stage / stages) * (target(:) - start);
    [chain, hardNorm, steps] = chain_project(chain, cols.hard);
    chain_say(verbose, '  moving the anchor target, stage %d/%d: %d projection steps, |c_hard| = %.2e\n', ...
         stage, stages, steps, hardNorm);
  end

  [state, Pg] = measure(chain, cols, kappa);
  history = struct('status', '', 'message', '', 'converged', false, 'energy', state.E, 'hardNorm', state.hardNorm, ...
                    'projectedGradient', norm(Pg), 'stepLength', 0);
  chain_say(verbose, '  step  energy            |c_hard|    |P grad E|   step    progress\n');
  report(verbose, 0, history, tolerance);
  for step = 1:maxSteps
    if (history.projectedGradient(end) <= tolerance * history.projectedGradient(1))
      break;
    end
    d = direction(state, cols, metric, kappa, mu, Pg);
    slope = state.grad.' * d;
    alpha = 1;
    accepted = false;
    while (alpha > 1e-12)
      trial = chain_project(apply_chain_step(chain, alpha * d), cols.hard);
      [trialState, trialPg] = measure(trial, cols, kappa);
      if (trialState.E <= state.E + 1e-4 * alpha * slope)
        accepted = true;
        break;
      end
      alpha = alpha / 2;
    end
    if (~accepted)
      chain_say(verbose, '  no step lowers the energy any more: stopping at the rounding floor\n');
      break;
    end
    chain = trial;
    state = trialState;
    Pg = trialPg;
    history.energy(end+1) = state.E;
    history.hardNorm(end+1) = state.hardNorm;
    history.projectedGradient(end+1) = norm(Pg);
    history.stepLength(end+1) = alpha;
    report(verbose, step, history, tolerance);
  end
  info = history;
  state = elastic_evaluate(chain, cols, kappa);
  r = elastic_kkt(state, least_squares_multipliers(state), elastic_units(chain, cols, kappa));
  info.iterations = numel(info.energy) - 1;
  info.kkt = r.kkt;
  detail = sprintf('relative KKT residual %.1e after %d steps', r.kkt, info.iterations);
  if (~all(isfinite([state.E; r.kkt])))
    info = solver_status(info, caller, 'nonFinite', detail);
  elseif (r.kkt <= max(o.kktTolerance, min(r.floor, 1e-6)))
    info = solver_status(info, caller, 'converged', detail);
  elseif (info.iterations >= maxSteps)
    info = solver_status(info, caller, 'stepLimit', detail);
  else
    info = solver_status(info, caller, 'stalled', detail);
  end
end

% Energy, its gradient, the hard constraints' gradient and the gradient
% projected on their tangent space (least-squares multipliers).
function [state, Pg] = measure(chain, cols, kappa)
  state = elastic_evaluate(chain, cols, kappa);
  state.Gb = state.G(:, cols.bend);
  state.hardNorm = norm(state.ch);
  Gh = state.Gh;
  Pg = state.grad - Gh * ((Gh.' * Gh) \ (Gh.' * state.grad));
end

function d = direction(state, cols, metric, kappa, mu, Pg)
  if (strcmp(metric, 'identity'))
    d = -Pg;
    return;
  end
  [n, m] = size(state.Gh);
  H = kappa * (state.Gb * state.Gb.') + mu * speye(n);
  K = [H, state.Gh; state.Gh.', sparse(m, m)];
  x = K \ [-state.grad; zeros(m, 1)];
  d = x(1:n);
  if (state.grad.' * d >= 0)
    d = -Pg;   % the contact energy bent the model: fall back to steepest descent
  end
end

function report(verbose, step, history, tolerance)
  if (~verbose)
    return;
  end
  % Progress: how far the best projected gradient so far has fallen on the
  % way to the tolerance, on a log scale.
  ratio = min(history.projectedGradient) / history.projectedGradient(1);
  done = min(1, max(0, log(ratio) / log(tolerance))) + 0;
  width = 20;
  filled = round(done * width);
  bar = [repmat('#', 1, filled), repmat('.', 1, width - filled)];
  fprintf('  %4d  %.14f  %.2e    %.3e    %-6.3g  [%s] %3.0f%%\n', step, history.energy(end), ...
          history.hardNorm(end), history.projectedGradient(end), history.stepLength(end), bar, 100 * done);
end
