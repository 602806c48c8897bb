% CHAIN_CONTACT_ENERGY  The contact energy whose gradient is the module's third output.
%
%   E = chain_contact_energy(chain)
%
% E is the sum over pairs (j, j+3) of k exp(-|d|^2 / s^2), d the separation of
% contactSiteA of body j and contactSiteB of body j+3, k = contactStrength
% and s = contactWidth.
function E = chain_contact_energy(chain)
  N = chain.bodyCount;
  if (N < 4)
    E = 0;
    return;
  end
  d = chain.contactSiteA(:, 1:N-3) - chain.contactSiteB(:, 4:N);
  E = chain.contactStrength * sum(exp(-sum(d .^ 2, 1) / chain.contactWidth ^ 2));
end
