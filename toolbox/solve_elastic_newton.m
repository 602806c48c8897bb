% SOLVE_ELASTIC_NEWTON  Resting shape of an elastic chain by Newton's method on its KKT conditions.
%
%   [chain, info] = solve_elastic_newton(chain, target)
%   [chain, info] = solve_elastic_newton(chain, target, opts)
%
% The problem of solve_elastic_equilibrium, solved with exact second
% derivatives.  Hard constraints c_h = 0: the joint gaps, the clamp and the
% anchor (cols.hard of chain_columns).  Energy
%
%   E = kappa/2 |c_bend|^2 + contact energy   (c_bend: bend residuals, rad),
%
% whose gradient is grad = kappa G_bend c_bend + g.  The anchor target
% moves from chain.anchorTarget to target (3 x 1, length units) in
% opts.stages equal parts, and each stage is solved to a KKT point of the
% Lagrangian E + y' c_h:  grad + G_hard y = 0,  c_h = 0.
%
% Each Newton step at a pose forms the Hessian of the Lagrangian along
% small motions,
%
%   W = kappa G_bend G_bend' + chain_lagrangian_hessian(chain, lambda, 1),
%   lambda(bend) = kappa c_bend,  lambda(hard) = y,  lambda(other) = 0,
%
% and solves, with Octave's sparse backslash,
%
%   [W + tau D, G_h; G_h', -delta I] [dq; y+] = -[grad; c_h + delta y],
%
% (the delta terms keep the diagonal structurally present and vanish as y
% converges; D is 1 on the rotation rows, 0 on the translation rows), and
% moves the chain by apply_chain_step with the step's translations replaced
% by those that close every joint exactly (each origin follows from the
% next body's by the turned joint offsets, from the clamp outwards; a
% change of second order in dq).  Unknowns and multipliers are ordered body
% by body, which makes the matrix banded (opts.ordering).
%
% Globalisation: inertia correction (tau = 0 first; when the curvature
% t'(W + tau D)t of the step's tangential part t (the step minus the
% shortest step onto the linearised hard constraints) is not positive, tau
% grows from opts.tauFloor * scale by 10 (by 4 after an earlier correction)
% and the next step starts again from 0).  Only rotations are regularised:
% the translations of the tangent space follow from the rotations, and a
% multiple of I would weigh the long lever arms of a long chain instead.
% Then an Armijo backtracking line search on the l1 merit E + nu |c_h|_1
% (nu > |y+|_inf, never decreasing), whose changes are computed term by
% term so that they stay accurate far below the energy's rounding; and,
% when the full step is refused, a second-order correction (the
% minimum-norm step back onto the hard constraints at the trial pose, with
% G_h of the current pose) before backtracking.  scale = kappa +
% 2 contactStrength / contactWidth^2 sets the units of tau and delta.
%
% Output info: per iteration (one entry per evaluated pose, including the
% start of every stage) stage, energy, merit, hardNorm (|c_h|_inf),
% dualNorm (|grad + G_h y|_inf), kkt (the larger of the two), stepLength
% (of the step that led there, 0 at a stage start), tau, correction (1
% when the second-order correction was taken); meritChange (one entry per
% accepted step: the change of the merit, with the nu of that step);
% steps (Newton steps per
% stage), reasons (why each stage stopped: 'converged', 'step limit',
% 'line search failed'), multipliers (y at the end, in the order of
% cols.hard), seconds (struct: quenmir, hessian, step, linear (assembly and
% solves), total), converged (true when every stage converged).
%
% Options (opts fields): kappa (1, energy per rad^2), stages (4), maxSteps
% (30, per stage), tolerance (1e-10, on the KKT residual, energy per length
% or per rad), hessian ('module': quenmir_hessian; 'differences': central
% differences, small N only), ordering ('banded': interleaved, band solver;
% 'interleaved': interleaved, general sparse LU; 'natural': coordinates then
% multipliers, general sparse LU), tauFloor (1e-8), delta (1e-12, times
% 1/scale), secondOrder (true), closeJoints (true), regularise
% ('rotations': tau D; 'all': tau I), multipliers ([]: zeros; initial y,
% e.g. from chain_prestress), verbose (true).
function [chain, info] = solve_elastic_newton(chain, target, opts)
  if (nargin < 2)
    target = [];
  end
  if (nargin < 3)
    opts = [];
  end
  opts = check_solver_arguments('solve_elastic_newton', 'solve_elastic_newton(chain, target, opts)', nargin, ...
                                chain, target, opts);
  kappa = chain_option(opts, 'kappa', 1);
  stages = chain_option(opts, 'stages', 4);
  maxSteps = chain_option(opts, 'maxSteps', 30);
  tolerance = chain_option(opts, 'tolerance', 1e-10);
  method = chain_option(opts, 'hessian', 'module');
  ordering = chain_option(opts, 'ordering', 'banded');
  tauFloor = chain_option(opts, 'tauFloor', 1e-8);
  delta = chain_option(opts, 'delta', 1e-12);
  secondOrder = chain_option(opts, 'secondOrder', true);
  closeJoints = chain_option(opts, 'closeJoints', true);
  verbose = chain_option(opts, 'verbose', true);

  total = tic();
  N = chain.bodyCount;
  cols = chain_columns(N);
  scale = kappa + 2 * chain.contactStrength / chain.contactWidth ^ 2;
  tauFloor = tauFloor * scale;
  delta = delta / scale;
  y = chain_option(opts, 'multipliers', []);
  if (isempty(y))
    y = zeros(numel(cols.hard), 1);
  end
  y = y(:);
  seconds = struct('quenmir', 0, 'hessian', 0, 'step', 0, 'linear', 0, 'total', 0);
  info = struct('stage', [], 'energy', [], 'merit', [], 'hardNorm', [], 'dualNorm', [], 'kkt', [], ...
                'stepLength', [], 'tau', [], 'correction', [], 'meritChange', [], 'steps', zeros(1, stages), ...
                'reasons', {cell(1, stages)}, 'multipliers', [], 'seconds', seconds, 'converged', false);
  layout = [];
  regularised = repmat([0; 0; 0; 1; 1; 1], N, 1);   % tau D: D = 1 on rotation rows
  if (strcmp(chain_option(opts, 'regularise', 'rotations'), 'all'))
    regularised = ones(6 * N, 1);
  end
  nu = 0;
  tauLast = 0;
  start = chain.anchorTarget(:);
  chain_say(verbose, '  stage step  energy              merit               |c_hard|   |dual|     KKT r      r/r_prev^2  alpha     tau\n');
  for stage = 1:stages
    chain.anchorTarget = start + (stage / stages) * (target(:) - start);
    [state, seconds] = evaluate(chain, cols, kappa, seconds);
    alpha = 0;
    tau = 0;
    corrected = 0;
    steps = 0;
    rPrev = NaN;
    while (true)
      lambda = zeros(6 * N + 3, 1);
      lambda(cols.bend) = kappa * state.c(cols.bend);
      lambda(cols.hard) = y;
      dual = state.G * lambda + state.g;
      r = max(norm(dual, inf), norm(state.ch, inf));
      info = log_pose(info, stage, state, nu, norm(dual, inf), r, alpha, tau, corrected);
      say_pose(verbose, stage, steps, state, nu, norm(dual, inf), r, rPrev, alpha, tau, corrected);
      if (r <= tolerance)
        info.reasons{stage} = 'converged';
        break;
      end
      if (steps >= maxSteps)
        info.reasons{stage} = 'step limit';
        break;
      end

      t = tic();
      H = chain_lagrangian_hessian(chain, lambda, 1, method);
      seconds.hessian = seconds.hessian + toc(t);

      t = tic();
      [vH, layout] = hessian_values(N, state.G, H, layout, ordering);
      [vG] = stored_values(state.G);
      vB = vG(layout.bendEntries);
      products = reshape(vB, 6, 1, []) .* reshape(vB, 1, 6, []);
      vGh = vG(layout.hardEntries);
      fixed = [vH; kappa * products(:); vGh; vGh];
      rhs = zeros(layout.nK, 1);
      rhs(layout.q) = -state.grad;
      rhs(layout.y) = -(state.ch + delta * y);
      % The normal part of the step (the shortest dq with G_h' dq = -c_h);
      % the rest of the step lies on the tangent space, where the reduced
      % Hessian must be positive definite.
      GhGh = state.Gh.' * state.Gh;
      normal = -state.Gh * (GhGh \ state.ch);
      tau = 0;
      while (true)
        values = layout.sum * [fixed; tau * regularised + realmin; -delta * ones(layout.nY, 1)];
        K = sparse(layout.rows, layout.cols, values, layout.nK, layout.nK);
        x = solve(K, rhs, ordering, layout);
        dq = x(layout.q);
        yNew = x(layout.y);
        tangent = dq - normal;
        Wt = W_times(K, layout, tangent);
        curvature = tangent.' * Wt;   % tangent' (W + tau D) tangent
        if (all(isfinite(x)) && curvature > 1e-13 * scale * (tangent.' * (regularised .* tangent)))
          break;
        end
        if (tau == 0)
          if (tauLast == 0)
            tau = tauFloor;
          else
            tau = max(tauFloor, tauLast / 4);
          end
        elseif (tauLast == 0)
          tau = 10 * tau;
        else
          tau = 4 * tau;
        end
        if (tau > 1e20 * scale)
          error('solve_elastic_newton: no inertia correction up to tau = %.1e gives a descent step', tau);
        end
      end
      tauLast = tau;
      seconds.linear = seconds.linear + toc(t);

      if (nu <= 1.01 * norm(yNew, inf))
        nu = max(2 * norm(yNew, inf), 1e-12 * scale);
      end
      slope = state.grad.' * dq - nu * norm(state.ch, 1);
      alpha = 1;
      corrected = 0;
      accepted = false;
      while (alpha > 1e-10)
        [trial, seconds] = take_step(chain, alpha * dq, seconds, closeJoints);
        [trialState, seconds] = evaluate(trial, cols, kappa, seconds);
        change = merit_change(state, trialState, kappa, nu);
        if (change <= 1e-4 * alpha * slope)
          accepted = true;
          break;
        end
        if (alpha == 1 && secondOrder)
          t = tic();
          Gh = state.Gh;
          correction = -Gh * (GhGh \ trialState.ch);
          seconds.linear = seconds.linear + toc(t);
          [trial, seconds] = take_step(chain, dq + correction, seconds, closeJoints);
          [trialState, seconds] = evaluate(trial, cols, kappa, seconds);
          change = merit_change(state, trialState, kappa, nu);
          if (change <= 1e-4 * slope)
            accepted = true;
            corrected = 1;
            break;
          end
        end
        alpha = alpha / 2;
      end
      if (~accepted)
        info.reasons{stage} = 'line search failed';
        chain_say(verbose, '  no step lowers the merit any more (KKT residual %.2e): stopping\n', r);
        break;
      end
      info.meritChange(end+1) = change;
      chain = trial;
      state = trialState;
      y = y + alpha * (yNew - y);
      steps = steps + 1;
      rPrev = r;
    end
    info.steps(stage) = steps;
    chain_say(verbose, '  stage %d/%d: %s after %d Newton steps\n', stage, stages, info.reasons{stage}, steps);
  end
  seconds.total = toc(total);
  info.seconds = seconds;
  info.multipliers = y;
  info.converged = all(strcmp(info.reasons, 'converged'));
end

% The module's values at a pose and the parts of the merit function.
function [state, seconds] = evaluate(chain, cols, kappa, seconds)
  t = tic();
  [state.c, state.G, state.g] = chain_constraints(chain);
  state.ch = state.c(cols.hard);
  state.Gh = state.G(:, cols.hard);
  bend = state.c(cols.bend);
  state.grad = kappa * (state.G(:, cols.bend) * bend) + state.g;
  N = chain.bodyCount;
  if (N >= 4)
    state.separation = chain.contactSiteA(:, 1:N-3) - chain.contactSiteB(:, 4:N);
  else
    state.separation = zeros(3, 0);
  end
  state.width2 = chain.contactWidth ^ 2;
  state.contact = exp(-sum(state.separation .^ 2, 1) / state.width2);
  state.strength = chain.contactStrength;
  state.E = (kappa / 2) * sum(bend .^ 2) + state.strength * sum(state.contact);
  state.bend = bend;
  seconds.quenmir = seconds.quenmir + toc(t);
end

% Change of E + nu |c_h|_1 from state to trial, term by term: the energy
% itself carries a rounding error far larger than the last Newton steps'
% decrease, its differences need not.
function change = merit_change(state, trial, kappa, nu)
  bend = (kappa / 2) * sum((trial.bend - state.bend) .* (trial.bend + state.bend));
  exponent = sum((trial.separation - state.separation) .* (trial.separation + state.separation), 1) / state.width2;
  contact = state.strength * sum(state.contact .* expm1(-exponent));
  change = bend + contact + nu * sum(abs(trial.ch) - abs(state.ch));
end

function [chain, seconds] = take_step(chain, dq, seconds, closeJoints)
  t = tic();
  if (closeJoints)
    dq = joint_closing_step(chain, dq);
  end
  chain = apply_chain_step(chain, dq);
  seconds.step = seconds.step + toc(t);
end

% The step dq with its translations replaced so that every joint closes
% exactly: the rotations turn the offsets, the clamped body keeps its
% translation, and each body's translation follows from the next one's,
% t_b = t_{b+1} + (change of proximal_{b+1}) - (change of distal_b) - gap_b,
% summed from the clamp.  The change is of second order in dq, so Newton's
% convergence is kept, while the joint gaps (3 of every 6 residuals) stay at
% rounding level instead of carrying the linearisation error of every
% rotation along the chain.  Summing increments rather than origins keeps
% the sum's rounding proportional to the step, so it vanishes as the steps
% do, however long the chain.
function dq = joint_closing_step(chain, dq)
  N = chain.bodyCount;
  if (N < 2)
    return;
  end
  steps = reshape(dq, 6, N);
  rotations = steps;
  rotations(1:3, :) = 0;
  turned = apply_chain_step(chain, rotations(:));
  origins = chain.bodyPose(1:3, :);
  gaps = origins(:, 1:N-1) + chain.distalOffset(:, 1:N-1) - origins(:, 2:N) - chain.proximalOffset(:, 2:N);
  increments = (turned.proximalOffset(:, 2:N) - chain.proximalOffset(:, 2:N)) ...
             - (turned.distalOffset(:, 1:N-1) - chain.distalOffset(:, 1:N-1)) - gaps;
  last = steps(1:3, N);
  steps(1:3, :) = [last + fliplr(cumsum(fliplr(increments), 2)), last];
  dq = steps(:);
end

% (W + tau D) v from the assembled KKT matrix: its coordinate rows give
% (W + tau D) v + G_h y for the vector (v, y = 0).
function Wv = W_times(K, layout, v)
  x = zeros(layout.nK, 1);
  x(layout.q) = v;
  Kx = K * x;
  Wv = Kx(layout.q);
end

function v = stored_values(S)
  [~, ~, v] = find(S);
end

% The stored values of H in the pattern the layout was made for; a new
% layout when the pattern is not that one (central differences, first call).
function [vH, layout] = hessian_values(N, G, H, layout, ordering)
  if (strcmp(ordering, 'natural'))
    placement = 'natural';
  else
    placement = 'interleaved';
  end
  if (isempty(layout) || nnz(H) ~= numel(layout.hRows))
    layout = newton_kkt_layout(N, G, H, placement);
    vH = stored_values(H);
    return;
  end
  [hRows, hCols, vH] = find(H);
  if (~isequal(hRows, layout.hRows) || ~isequal(hCols, layout.hCols))
    layout = newton_kkt_layout(N, G, H, placement);
  end
end

function x = solve(K, rhs, ordering, layout)
  switch (ordering)
    case 'banded'
      % Octave takes the band solver when the stored entries fill more than
      % 'bandden' of the band; this matrix fills about a third of it.
      previous = spparms('bandden');
      spparms('bandden', 0.9 * layout.density);
      x = K \ rhs;
      spparms('bandden', previous);
    otherwise
      previous = spparms('bandden');
      spparms('bandden', 1);
      x = K \ rhs;
      spparms('bandden', previous);
  end
end

function info = log_pose(info, stage, state, nu, dualNorm, r, alpha, tau, corrected)
  info.stage(end+1) = stage;
  info.energy(end+1) = state.E;
  info.merit(end+1) = state.E + nu * norm(state.ch, 1);
  info.hardNorm(end+1) = norm(state.ch, inf);
  info.dualNorm(end+1) = dualNorm;
  info.kkt(end+1) = r;
  info.stepLength(end+1) = alpha;
  info.tau(end+1) = tau;
  info.correction(end+1) = corrected;
end

function say_pose(verbose, stage, step, state, nu, dualNorm, r, rPrev, alpha, tau, corrected)
  if (~verbose)
    return;
  end
  if (isnan(rPrev))
    ratio = '';
  else
    ratio = sprintf('%.3g', r / rPrev ^ 2);
  end
  mark = '';
  if (corrected)
    mark = ' (second-order correction)';
  end
  fprintf('  %5d %4d  %.12e  %.12e  %.2e   %.2e   %.2e   %-10s  %-8.3g  %.1e%s\n', stage, step, state.E, ...
          state.E + nu * norm(state.ch, 1), norm(state.ch, inf), dualNorm, r, ratio, alpha, tau, mark);
end
