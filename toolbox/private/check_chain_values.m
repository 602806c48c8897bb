function check_chain_values(chain, caller)
  % CHECK_CHAIN_VALUES(CHAIN, CALLER) refuses, naming the field and the
  % body, a chain (already size-checked by chain_check) with a NaN, an Inf
  % or a complex value in any of its arrays: quenmir would compute with
  % them, and a solver would only find out many steps later.
  fields = {'contactStrength', 'contactWidth', 'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', ...
            'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', 'restAngleB', 'restAngleC', ...
            'anchorTarget', 'clampDirections'};
  for k = 1:numel(fields)
    value = chain.(fields{k});
    if (~isreal(value))
      error('chain:badChain', '%s: chain.%s must be real, got complex values', caller, fields{k});
    end
    bad = find(~isfinite(value), 1);
    if (~isempty(bad))
      [~, column] = ind2sub(size(value), bad);
      error('chain:badChain', '%s: chain.%s must be finite, got %g in column %d', caller, fields{k}, ...
            value(bad), column);
    end
  end
  if (~(chain.contactWidth > 0))
    error('chain:badChain', '%s: chain.contactWidth must be > 0, got %g', caller, chain.contactWidth);
  end
end
