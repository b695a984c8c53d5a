package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.damagesource.DamageTypes;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        if (!(event.getEntity() instanceof Player player) || !(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ITEM.getKey(player.getItemBySlot(EquipmentSlot.CHEST).getItem()).toString().equals({{ITEM}})) {
            return;
        }
        // Reflected damage is thorns damage; answering it again would bounce between two wearers for ever.
        if (event.getSource().is(DamageTypes.THORNS) || !(event.getSource().getEntity() instanceof LivingEntity attacker) || attacker == player) {
            return;
        }
        float reflected = (float) Math.min(event.getAmount() * {{REFLECTPERCENT}} / 100.0, {{MAXREFLECT}});
        if (reflected > 0.0F) {
            @hurt(attacker, serverLevel, serverLevel.damageSources().thorns(player), reflected);
        }
    }
}
