function arguments = compiled_kkt_arguments(chain)
  % ARGUMENTS = COMPILED_KKT_ARGUMENTS(CHAIN): quenmir's 18 inputs for a
  % chain that the solver has already checked, as a cell, for the compiled
  % KKT solve (which takes them first): the fields in the order of
  % chain_fields, passed on by chain_module_arguments.
  schema = chain_fields();
  values = cell(1, numel(schema.names));
  for k = 1:numel(values)
    values{k} = chain.(schema.names{k});
  end
  arguments = chain_module_arguments(values, chain.bodyCount);
end
