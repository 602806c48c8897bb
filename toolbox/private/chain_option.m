function value = chain_option(opts, name, default)
  % VALUE = CHAIN_OPTION(OPTS, NAME, DEFAULT) is OPTS.(NAME) when the options
  % struct has that field, else DEFAULT.
  if (isfield(opts, name))
    value = opts.(name);
  else
    value = default;
  end
end
