function opts = check_solver_arguments(caller, usage, count, chain, target, opts)
  % OPTS = CHECK_SOLVER_ARGUMENTS(CALLER, USAGE, COUNT, CHAIN, TARGET, OPTS)
  % checks the (chain, target, opts) arguments of an elastic-chain solver
  % called with COUNT arguments and returns the options struct (empty when
  % not given); a wrong argument is refused with a message naming it.
  chain_check(chain, caller, 'first', usage);
  if (count < 2 || ~isnumeric(target) || ~isreal(target) || numel(target) ~= 3)
    if (count < 2)
      got = 'nothing';
    elseif (isstruct(target))
      got = 'a struct';
    else
      got = sprintf('a %d x %d %s', size(target, 1), size(target, 2), class(target));
    end
    error('chain:badArgument', '%s: the second argument (target) must be a real 3-vector, got %s; call %s', ...
          caller, got, usage);
  end
  if (count < 3)
    opts = struct();
  elseif (~isstruct(opts))
    error('chain:badArgument', '%s: the third argument (opts) must be a struct of options, got a %s; call %s', ...
          caller, class(opts), usage);
  end
end
