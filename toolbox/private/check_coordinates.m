function n = check_coordinates(x, caller, usage)
  % N = CHECK_COORDINATES(X, CALLER, USAGE): refuses, naming CALLER, an x that
  % is not a real vector of 6N doubles (the coordinates of
  % apply_chain_step(base, x)); returns numel(x).
  if (isstruct(x))
    error('chain:badArgument', ...
          '%s: the first argument (x) must be the coordinate vector (6N doubles), got a chain struct; call %s', ...
          caller, usage);
  end
  n = numel(x);
  if (~isnumeric(x) || ~isreal(x) || ~isvector(x) || mod(n, 6) ~= 0)
    error('chain:badArgument', ...
          '%s: the first argument (x) must be a real vector of 6N doubles (6 per body), got a %d x %d %s; call %s', ...
          caller, size(x, 1), size(x, 2), class(x), usage);
  end
end
