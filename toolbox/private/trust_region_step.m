function [trial, trialState, accepted, corrected, change, rho] = trust_region_step(chain, state, dq, yNew, tau, nu, settings)
  % [TRIAL, TRIALSTATE, ACCEPTED, CORRECTED, CHANGE, RHO] =
  % TRUST_REGION_STEP(CHAIN, STATE, DQ, YNEW, TAU, NU, SETTINGS): the test of
  % a regularised Newton step as a trust-region step.  The step DQ
  % (corrected_step with tau) minimises the quadratic model of the l1 merit
  % E + nu |c_h|_1 plus tau/2 dq' M dq (M the regularisation's metric) on
  % the linearised hard constraints, so tau plays the part of an inverse
  % trust radius.  The model's decrease (model_decrease) is compared with
  % the merit's actual change (elastic_change), the plain step's or, when
  % its ratio is below 0.5, that of the step with a second-order correction
  % if it does better; RHO = actual /
  % predicted decrease, and the step is ACCEPTED when RHO >= 1e-4.  A step
  % that would turn a body by more than SETTINGS.maxTurn is scaled down to
  % it first.  Where the predicted decrease lies below the merit's rounding
  % the step is accepted as it is (RHO = 1).  SETTINGS: cols, kappa,
  % closeJoints, secondOrder, maxTurn, regularised, metric, extent (the largest
  % coordinate, in length units).
  [predicted, alpha] = model_decrease(state, dq, yNew, tau, nu, settings);
  corrected = 0;
  trial = chain_move(chain, alpha * dq, settings.closeJoints);
  trialState = elastic_evaluate(trial, settings.cols, settings.kappa);
  change = elastic_change(state, trialState, nu);
  rho = -change / predicted;
  % A step the model predicted poorly (rho below 0.5) is also tried with
  % the second-order correction, and the better one kept: the plain step
  % leaves the anchor off by the second order of every turn along the
  % chain, which the next step would otherwise spend its length on.
  if (~(rho >= 0.5) && settings.secondOrder && isfinite(change))
    Gh = state.Gh;
    correction = -Gh * ((Gh.' * Gh) \ trialState.ch);
    other = chain_move(chain, alpha * dq + correction, settings.closeJoints);
    otherState = elastic_evaluate(other, settings.cols, settings.kappa);
    otherChange = elastic_change(state, otherState, nu);
    if (-otherChange / predicted > rho || ~isfinite(rho))
      trial = other;
      trialState = otherState;
      change = otherChange;
      rho = -change / predicted;
      corrected = 1;
    end
  end
  % Below the merit's rounding (the hard residuals' own rounding times nu,
  % and the energy's), the ratio is noise: the step is then taken as it is.
  noise = nu * numel(state.ch) * eps * settings.extent + 100 * eps * abs(state.E);
  if (predicted > 0 && predicted < noise && abs(change) < 10 * noise)
    rho = 1;
  end
  accepted = predicted > 0 && rho >= 1e-4;
end
