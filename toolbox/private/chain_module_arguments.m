function args = chain_module_arguments(values, N)
  % ARGS = CHAIN_MODULE_ARGUMENTS(VALUES, N): the 18 inputs of quenmir, which
  % are also the first 18 of quenmir_hessian, for a chain of N bodies whose
  % fields chain_check returned as VALUES: the counts N, 6N+3 (constraints)
  % and 6 (coordinates per body), then every field after bodyCount in the
  % order of chain_fields.  The arrays are passed as they stand.
  args = [{N, 6 * N + 3, 6}, values(2:end)];
end
