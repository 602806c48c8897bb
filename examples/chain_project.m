## -*- texinfo -*-
## @deftypefn {} {[@var{chain}, @var{hardNorm}, @var{steps}] =} chain_project (@var{chain}, @var{cols}, @var{tolerance})
## Pull the chain back onto the constraints in columns @var{cols} with
## minimum-norm Newton steps.
##
## With Gh = G(:, cols) and ch = c(cols), each step is the shortest dq with
## Gh' dq = -ch, dq = Gh ((Gh' Gh) \ (-ch)), solved with the sparse Cholesky
## factorisation behind Octave's backslash.  A step that would raise the
## residual norm is halved (at most 30 times) so that a far start still
## converges.  Stops when the norm is below @var{tolerance} (1e-13) or after
## 50 steps.
## @end deftypefn
function [chain, hardNorm, steps] = chain_project (chain, cols, tolerance)
  if (nargin < 3)
    tolerance = 1e-13;
  endif
  [c, G] = chain_constraints (chain);
  hardNorm = norm (c(cols));
  steps = 0;
  while (hardNorm > tolerance && steps < 50)
    Gh = G(:, cols);
    dq = Gh * ((Gh.' * Gh) \ (-c(cols)));
    for halving = 0:30
      trial = apply_chain_step (chain, dq);
      [ct, Gt] = chain_constraints (trial);
      if (norm (ct(cols)) < hardNorm)
        break;
      endif
      dq = dq / 2;
    endfor
    previous = hardNorm;
    chain = trial;
    c = ct;
    G = Gt;
    hardNorm = norm (c(cols));
    steps += 1;
    if (hardNorm >= previous)
      break;   # stuck at the rounding floor
    endif
  endwhile
endfunction
