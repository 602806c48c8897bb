## -*- texinfo -*-
## @deftypefn {} {[@var{chain}, @var{history}] =} solve_pose_recovery (@var{chain})
## @deftypefnx {} {[@var{chain}, @var{history}] =} solve_pose_recovery (@var{chain}, @var{opts})
## Restore a disturbed chain with Gauss-Newton steps on all 6N+3 residuals.
##
## Each step solves G' dq = -c in the least-squares sense with Octave's
## sparse QR (the backslash of a sparse rectangular matrix), then moves the
## chain with @code{apply_chain_step}.  @var{history} holds the residual norm
## before each step and after the last.  Options: maxIterations (10),
## tolerance (1e-12), verbose (true).
## @end deftypefn
function [chain, history] = solve_pose_recovery (chain, opts)
  if (nargin < 2)
    opts = struct ();
  endif
  maxIterations = field_or (opts, "maxIterations", 10);
  tolerance = field_or (opts, "tolerance", 1e-12);
  verbose = field_or (opts, "verbose", true);

  c = chain_constraints (chain);
  history = norm (c);
  say (verbose, "  iter   |c|          |dq|         order\n");
  say (verbose, "  %4d   %.3e\n", 0, history(end));
  for iteration = 1:maxIterations
    if (history(end) <= tolerance)
      break;
    endif
    [c, G] = chain_constraints (chain);
    dq = -(G.' \ c);
    chain = apply_chain_step (chain, dq);
    history(end+1) = norm (chain_constraints (chain));
    say (verbose, "  %4d   %.3e    %.3e    %s\n", iteration, history(end), norm (dq), ...
         order_text (history));
  endfor
endfunction

## The order p of r(k+1) ~ r(k)^p, estimated from the last three norms.
function text = order_text (h)
  text = "";
  if (numel (h) >= 3 && all (h(end-2:end) > 0) && h(end-1) < h(end-2))
    text = sprintf ("%.2f", log (h(end) / h(end-1)) / log (h(end-1) / h(end-2)));
  endif
endfunction

function value = field_or (opts, name, default)
  if (isfield (opts, name))
    value = opts.(name);
  else
    value = default;
  endif
endfunction

function say (verbose, varargin)
  if (verbose)
    printf (varargin{:});
  endif
endfunction
