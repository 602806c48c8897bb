function chain_say(verbose, varargin)
  % CHAIN_SAY(VERBOSE, FORMAT, ...) prints like fprintf when VERBOSE is true.
  if (verbose)
    fprintf(varargin{:});
  end
end
