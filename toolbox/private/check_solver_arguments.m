function [chain, target, opts] = check_solver_arguments(caller, usage, varargin)
  % [CHAIN, TARGET, OPTS] = CHECK_SOLVER_ARGUMENTS(CALLER, USAGE, ...) checks
  % the (chain, target, opts) arguments with which an elastic-chain solver
  % was called (its varargin) and returns them, OPTS an empty struct when not
  % given; a wrong argument is refused with a message naming it: a missing
  % or malformed chain (chain_check), NaN, Inf or complex values in the
  % chain, a missing target or one that is not a real finite 3-vector, opts
  % that is no struct, more than three arguments.  The options themselves
  % are read_options' to check.
  count = numel(varargin);
  if (count < 1)
    error('chain:badArgument', '%s: the first argument (chain) is missing; call %s', caller, usage);
  elseif (count > 3)
    error('chain:badArgument', '%s: takes at most 3 arguments (chain, target, opts), got %d; call %s', ...
          caller, count, usage);
  end
  chain = varargin{1};
  target = [];
  opts = [];
  if (count >= 2)
    target = varargin{2};
  end
  if (count >= 3)
    opts = varargin{3};
  end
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
