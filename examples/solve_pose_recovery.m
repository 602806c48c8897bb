% SOLVE_POSE_RECOVERY  Restore a disturbed chain with Gauss-Newton steps on all 6N+3 residuals.
%
%   [chain, history] = solve_pose_recovery(chain)
%   [chain, history] = solve_pose_recovery(chain, opts)
%
% Each step solves G' dq = -c in the least-squares sense with Octave's
% sparse QR (the backslash of a sparse rectangular matrix), then moves the
% chain with apply_chain_step.  history holds the residual norm
% before each step and after the last; the printed ratio |c| / |c before|^2
% stays bounded when the convergence is quadratic.  Options: maxIterations (10),
% tolerance (1e-12), verbose (true).
function [chain, history] = solve_pose_recovery(chain, opts)
  if (nargin < 2)
    opts = struct();
  end
  maxIterations = chain_option(opts, 'maxIterations', 10);
  tolerance = chain_option(opts, 'tolerance', 1e-12);
  verbose = chain_option(opts, 'verbose', true);

  c = chain_constraints(chain);
  history = norm(c);
  chain_say(verbose, '  iter   |c|          |dq|         |c| / |c before|^2\n');
  chain_say(verbose, '  %4d   %.3e\n', 0, history(end));
  for iteration = 1:maxIterations
    if (history(end) <= tolerance)
      break;
    end
    [c, G] = chain_constraints(chain);
    dq = -(G.' \ c);
    chain = apply_chain_step(chain, dq);
    history(end+1) = norm(chain_constraints(chain));
    chain_say(verbose, '  %4d   %.3e    %.3e    %s\n', iteration, history(end), norm(dq), ...
         order_text(history));
  end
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
