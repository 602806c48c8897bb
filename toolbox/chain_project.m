% CHAIN_PROJECT  Pull the chain onto the constraints in columns cols (minimum-norm Newton).
%
%   [chain, hardNorm, steps] = chain_project(chain, cols)
%   [chain, hardNorm, steps] = chain_project(chain, cols, tolerance)
%
% With Gh = G(:, cols) and ch = c(cols), each step is the shortest dq with
% Gh' dq = -ch, dq = Gh ((Gh' Gh) \ (-ch)), solved with the sparse Cholesky
% factorisation behind Octave's backslash.  A step that would raise the
% residual norm is halved (at most 30 times) so that a far start still
% converges.  Stops when the norm is below tolerance (1e-13) or after
% 50 steps.
%
% Inputs: chain, a chain struct (see chain_build); cols, indices of the
% residuals to meet (for example chain_columns(N).hard); tolerance on their
% norm.  Outputs: the projected chain, the norm of c(cols) there (length
% and angle units as quenmir returns them) and the number of steps taken.
function [chain, hardNorm, steps] = chain_project(chain, cols, tolerance)
  N = chain_check(chain, 'chain_project', 'first', 'chain_project(chain, cols)');
  check_chain_values(chain, 'chain_project');
  if (nargin < 2 || ~isnumeric(cols) || ~isvector(cols) || any(cols ~= fix(cols)) || any(cols < 1) ...
      || any(cols > 6 * N + 3))
    error('chain:badArgument', ...
          'chain_project: the second argument (cols) must be residual indices in 1 .. 6*bodyCount+3 = %d (see chain_columns)', ...
          6 * N + 3);
  end
  if (nargin < 3)
    tolerance = 1e-13;
  end
  [c, G] = chain_constraints(chain);
  hardNorm = norm(c(cols));
  steps = 0;
  while (hardNorm > tolerance && steps < 50)
    Gh = G(:, cols);
    dq = Gh * ((Gh.' * Gh) \ (-c(cols)));
    for halving = 0:30
      trial = apply_chain_step(chain, dq);
      [ct, Gt] = chain_constraints(trial);
      if (norm(ct(cols)) < hardNorm)
        break;
      end
      dq = dq / 2;
    end
    previous = hardNorm;
    chain = trial;
    c = ct;
    G = Gt;
    hardNorm = norm(c(cols));
    steps = steps + 1;
    if (hardNorm >= previous)
      break;   % stuck at the rounding floor
    end
  end
end
