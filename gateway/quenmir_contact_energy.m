% QUENMIR_CONTACT_ENERGY  The contact energy of a chain, whose gradient is quenmir's third output.
%
%   E = quenmir_contact_energy(<quenmir's 18 inputs>)
%
%   E = k * sum over j = 0 .. N-4 of exp(-|d_j|^2 / s^2), d_j = contactSiteA
%   of body j minus contactSiteB of body j+3, k = contactStrength, s =
%   contactWidth; 0 for fewer than four bodies. Each pair's separation and
%   exponent are those of quenmir's contact stage; the terms are summed in
%   order of j, then multiplied by k (solver/contact_energy.h). The inputs
%   are refused exactly as quenmir refuses them (help quenmir). The
%   toolbox's chain_contact_energy(chain) is a thin call of this.
%
%   Errors: those of quenmir's inputs, and
%     quenmir:argumentCount  quenmir_contact_energy takes 18 inputs (quenmir's 18) and returns up to 1 output, got ...
