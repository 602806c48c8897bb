function opts = check_solver_arguments(caller, usage, count, chain, target, opts)
  % OPTS = CHECK_SOLVER_ARGUMENTS(CALLER, USAGE, COUNT, CHAIN, TARGET, OPTS)
  % checks the (chain, target, opts) arguments of an elastic-chain solver
  % called with COUNT arguments and returns the options struct (an empty
  % struct when not given); a wrong argument is refused with a message
  % naming it: a malformed chain (chain_check), NaN, Inf or complex values
  % in the chain, a target that is not a real finite 3-vector, opts that is
  % no struct.  The options themselves are read_options' to check.
  chain_check(chain, caller, 'first', usage);
  check_chain_values(chain, caller);
  if (count < 2 || ~isnumeric(target) || ~isreal(target) || numel(target) ~= 3 || ~all(isfinite(target(:))))
    if (count < 2)
      got = 'nothing';
    elseif (isstruct(target))
      got = 'a struct';
    elseif (isnumeric(target) && numel(target) == 3 && ~isreal(target))
      got = 'complex values';
    elseif (isnumeric(target) && numel(target) == 3)
      got = mat2str(target(:).');
    else
      got = sprintf('a %d x %d %s', size(target, 1), size(target, 2), class(target));
    end
    error('chain:badArgument', '%s: the second argument (target) must be a real finite 3-vector, got %s; call %s', ...
          caller, got, usage);
  end
  if (count < 3 || isempty(opts))
    opts = struct();
  elseif (~isstruct(opts) || numel(opts) ~= 1)
    error('chain:badArgument', '%s: the third argument (opts) must be a struct of options, got a %s; call %s', ...
          caller, class(opts), usage);
  end
end
