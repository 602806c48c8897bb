function check_chain_values(chain, caller, name)
  % CHECK_CHAIN_VALUES(CHAIN, CALLER, NAME) refuses, naming the field and the
  % body, a chain (already size-checked by chain_check) with a NaN, an Inf
  % or a complex value in any of its arrays: quenmir would compute with
  % them and return NaN without a word, and a solver would only find out
  % many steps later.  Every toolbox function that takes a chain calls it
  % after chain_check.  An array that is not numeric at all is left to
  % quenmir, which refuses its class by name (quenmir:badType).  NAME
  % ('chain' by default) is the chain's name in the message.
  if (nargin < 3)
    name = 'chain';
  end
  schema = chain_fields();
  fields = schema.names(~strcmp(schema.names, 'bodyCount'));
  for k = 1:numel(fields)
    value = chain.(fields{k});
    if (~(isnumeric(value) || islogical(value)))
      continue;
    end
    if (~isreal(value))
      error('chain:badChain', '%s: %s.%s must be real, got complex values', caller, name, fields{k});
    end
    bad = find(~isfinite(value), 1);
    if (~isempty(bad))
      [~, column] = ind2sub(size(value), bad);
      error('chain:badChain', '%s: %s.%s must be finite, got %g in column %d', caller, name, fields{k}, ...
            value(bad), column);
    end
  end
  if (isnumeric(chain.contactWidth) && ~(chain.contactWidth > 0))
    error('chain:badChain', '%s: %s.contactWidth must be > 0, got %g', caller, name, chain.contactWidth);
  end
end
