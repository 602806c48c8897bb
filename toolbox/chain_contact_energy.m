% CHAIN_CONTACT_ENERGY  The contact energy whose gradient is quenmir's third output.
%
%   E = chain_contact_energy(chain)
%
% Input: a chain struct (see chain_build).
% Output: E, in the energy unit of contactStrength:
%
%   E = sum over j = 0 .. N-4 of  k exp(-|d_j|^2 / s^2),
%   d_j = contactSiteA(:, j+1) - contactSiteB(:, j+4)
%
% (the sites of bodies j and j+3), k = contactStrength, s = contactWidth.
% E = 0 for fewer than four bodies.  Its gradient by the coordinates of a
% small step is the third output g of chain_constraints.
function E = chain_contact_energy(chain)
  [N, values] = chain_check(chain, 'chain_contact_energy', 'first', 'chain_contact_energy(chain)');
  check_chain_values(chain, 'chain_contact_energy');
  args = chain_module_arguments(values, N);
  E = quenmir_contact_energy(args{:});
end
