% SOLVE_POSE_RECOVERY  Restore a disturbed chain: damped Gauss-Newton (Levenberg-Marquardt) on all 6N+3 residuals.
%
%   [chain, info] = solve_pose_recovery(chain)
%   [chain, info] = solve_pose_recovery(chain, opts)
%
% Inputs
%   chain  a chain struct (see chain_build) whose residuals can all be met:
%          its rest angles and anchor target belong to one valid pose.
%   opts   struct, every field optional:
%            maxSteps       (50) accepted steps at most
%            tolerance      (1e-12) stop when |c| is at most this, or at
%                           most the rounding floor eps*sqrt(6N+3)*L (L the
%                           largest coordinate of the body origins and
%                           sites, at least 1), whichever is larger: a long
%                           chain far from the origin cannot do better
%            verbose        (true) print one line per step
%            solver         ('normal') how each step's linear system is
%                           solved: 'normal', sparse Cholesky of the banded
%                           6N x 6N matrix G G' + mu I (the default: fastest
%                           at every N measured, as accurate as 'qr' here);
%                           or 'qr', sparse QR of [G'; sqrt(mu) I]
%            damping        (0.3) the first step's mu relative to the largest
%                           diagonal entry of G G'
% Outputs
%   chain    the chain after the last accepted step.
%   info     struct: status ('converged', 'stalled', 'stepLimit',
%            'nonFinite'; every end but 'converged' raises the warning
%            chain:<status>, as in every solver of the toolbox), message (a
%            sentence saying what happened and what to do), converged,
%            iterations (accepted steps), history (|c| before each accepted
%            step and after the last: norm of the 6N+3 residuals, length and
%            angle units mixed as quenmir returns them), damping (mu of
%            every accepted step), rejected (steps tried and refused),
%            tolerance (the |c| it stopped at or would have).  A third
%            output, if asked for, is info again.
%
% Each step solves (G G' + mu I) dq = -G c, mu = eta |c|, and moves the chain
% by apply_chain_step.  A step is kept when |c|^2 falls by at least 1e-4 of
% what the linear model promised; eta shrinks threefold after a step that
% kept its promise (ratio > 0.75) and grows fourfold after a poor or
% refused one.  Far from the solution the damping keeps the steps short,
% so that a large disturbance (rotations of 0.1 to 0.2 rad per body over 20
% bodies) is led back to its own pose instead of into a least-squares
% minimum of another branch (the bend angles are unsigned, so the same rest
% angles admit other poses, which the anchor then rejects); near the
% solution mu vanishes with |c| and the steps are Gauss-Newton steps, with
% quadratic convergence: the printed |c| / |c before|^2 stays bounded.
%
% It stops as stalled when no step lowers |c| (20 refusals in a row) or when
% |G c| / |c| (the slope of |c|^2 / 2) falls below 1e-10: a least-squares
% minimum with |c| > 0, which no damping leaves.  Then start nearer the
% pose, or recover in stages (apply half the disturbance, recover, ...).
function [chain, report, again] = solve_pose_recovery(chain, opts)
  caller = 'solve_pose_recovery';
  N = chain_check(chain, caller, 'first', 'solve_pose_recovery(chain, opts)');
  check_chain_values(chain, caller);
  if (nargin < 2 || isempty(opts))
    opts = struct();
  elseif (~isstruct(opts))
    error('chain:badArgument', 'solve_pose_recovery: the second argument (opts) must be a struct of options, got a %s', ...
          class(opts));
  end
  o = read_options(caller, opts, {
    'maxSteps',      50,       'whole'
    'tolerance',     1e-12,    'positive'
    'verbose',       true,     'verbosity'
    'solver',        'normal', {'normal', 'qr'}
    'damping',       0.3,      'positive'});
  maxSteps = o.maxSteps;
  tolerance = o.tolerance;
  verbose = o.verbose;
  solver = o.solver;
  damping = o.damping;

  n = 6 * N;
  [c, G] = chain_constraints(chain);
  history = norm(c);
  origins = chain.bodyPose(1:3, :);
  scale = max([1; abs(origins(:)); abs(chain.contactSiteB(:))]);
  stopAt = max(tolerance, eps * sqrt(6 * N + 3) * scale);
  report = struct('status', '', 'message', '', 'converged', false, 'iterations', 0, 'history', history, ...
                  'damping', zeros(1, 0), 'rejected', 0, 'tolerance', stopAt);
  A = G * G.';
  eta = damping * full(max(abs(diag(A)))) / max(history, realmin);
  refusals = 0;
  chain_say(verbose, '  iter   |c|          |dq|         mu          |c| / |c before|^2\n');
  chain_say(verbose, '  %4d   %.3e\n', 0, history(end));
  while (true)
    r = history(end);
    if (r <= stopAt)
      report.status = 'converged';
      break;
    end
    if (~isfinite(r) || ~all(isfinite(nonzeros(G))))
      report.status = 'nonFinite';
      report.message = sprintf('|c| = %g: the residuals or their gradients are not finite', r);
      break;
    end
    slope = G * c;
    if (norm(slope) <= 1e-10 * r)
      report.status = 'stalled';
      report.message = sprintf(['|c| = %.3e at a least-squares minimum that is no solution ', ...
                                '(|G c| / |c| = %.1e); start nearer the pose or recover in stages'], ...
                               r, norm(slope) / r);
      break;
    end
    if (refusals >= 20)
      report.status = 'stalled';
      report.message = sprintf(['|c| = %.3e: 20 damped steps in a row failed to lower it ', ...
                                '(most likely a least-squares minimum); start nearer the pose or recover in stages'], r);
      break;
    end
    if (numel(history) > maxSteps)
      report.status = 'stepLimit';
      report.message = sprintf('stopped at |c| = %.3e after %d steps (opts.maxSteps)', r, maxSteps);
      break;
    end
    mu = eta * r;
    if (strcmp(solver, 'qr'))
      dq = -([G.'; sqrt(mu) * speye(n)] \ [c; zeros(n, 1)]);
    else
      dq = -((A + mu * speye(n)) \ slope);
    end
    trial = apply_chain_step(chain, dq);
    [ct, Gt] = chain_constraints(trial);
    promised = r ^ 2 - norm(c + G.' * dq) ^ 2;
    ratio = (r ^ 2 - norm(ct) ^ 2) / promised;
    if (~(promised > 0 && ratio > 1e-4))
      eta = 4 * eta;
      refusals = refusals + 1;
      report.rejected = report.rejected + 1;
      continue;
    end
    refusals = 0;
    if (ratio > 0.75)
      eta = eta / 3;
    elseif (ratio < 0.25)
      eta = 4 * eta;
    end
    chain = trial;
    c = ct;
    G = Gt;
    A = G * G.';
    history(end+1) = norm(c); %#ok<AGROW>
    report.damping(end+1) = mu;
    chain_say(verbose, '  %4d   %.3e    %.3e    %.2e    %s\n', numel(history) - 1, history(end), norm(dq), mu, ...
              order_text(history));
  end
  report.history = history;
  report.iterations = numel(history) - 1;
  detail = report.message;
  if (strcmp(report.status, 'converged'))
    detail = sprintf('|c| = %.3e after %d steps', history(end), numel(history) - 1);
  end
  report = solver_status(report, caller, report.status, detail);
  chain_say(verbose, '  %s\n', report.message);
  again = report;
end

% Quadratic convergence shows as a bounded r(k) / r(k-1)^2; once the norm
% reaches the rounding floor the ratio means nothing and is not printed.
function text = order_text(h)
  text = '';
  if (h(end) < 1e-13)
    text = '(rounding floor)';
  elseif (h(end-1) < 0.1)
    text = sprintf('%.3g', h(end) / h(end-1) ^ 2);
  end
end
