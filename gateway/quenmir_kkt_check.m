% QUENMIR_KKT_CHECK  The compiled core of chain_kkt_check: how far a chain is from a KKT point of its elastic problem.
%
%   [figures, y] = quenmir_kkt_check(<quenmir's 18 inputs>, kappa)
%
%   figures = [hard dual dualRelative energy]: |c_hard|_inf, |grad + G_h y|_inf
%   with y the least-squares multipliers (y = argmin |grad + G_h y|, grad =
%   kappa G_bend c_bend + g), dual over |grad|_inf + |G_h y|_inf, and E =
%   kappa/2 |c_bend|^2 + the contact energy (solver/equilibrium_check.h);
%   y is 3N+6 x 1 in the order of chain_columns(N).hard. Call
%   chain_kkt_check(chain, kappa).
%
%   Errors: those of quenmir's inputs, and
%     quenmir:argumentCount  quenmir_kkt_check takes 19 inputs (quenmir's 18, kappa) ...
%     chain:badArgument      chain_kkt_check: the second argument (kappa, ...) must be a real finite number > 0
